/*
 * Finds the first table row whose level is not below the one asked for.
 */
#include "log/LogLevelName.h"

#include <algorithm>
#include <iterator>

namespace {

struct LevelName {
    LogLevel level;
    const char* name;
};

// Ascending by level, for the lower-bound search.
constexpr LevelName kLevelNames[] = {
    {LogLevels::ALL, "ALL"},         {LogLevels::FINEST, "FINEST"}, {LogLevels::FINER, "FINER"},
    {LogLevels::FINE, "FINE"},       {LogLevels::CONFIG, "CONFIG"}, {LogLevels::INFO, "INFO"},
    {LogLevels::WARNING, "WARNING"}, {LogLevels::SEVERE, "SEVERE"}, {LogLevels::OFF, "OFF"},
};

}  // namespace

const char* LogLevelName(LogLevel level)
{
    // For 850 the rows up to INFO (800) are below, so the search stops at WARNING (900); 1000001
    // runs past OFF and gives null.
    const auto row = std::lower_bound(std::begin(kLevelNames), std::end(kLevelNames), level,
                                      [](const LevelName& r, LogLevel l) { return r.level < l; });
    return row == std::end(kLevelNames) ? nullptr : row->name;
}
