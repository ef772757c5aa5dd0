/*
 * Resets an event for each new statement and numbers it from one process-wide atomic counter.
 */
#include "log/LogEvent.h"

#include "log/LogPlatform.h"
#include "log/Logger.h"

#include <atomic>

namespace {

std::atomic<std::int32_t> g_sequence{0};

}  // namespace

LogEvent::LogEvent()
{
    message.reserve(kMessageReserveBytes);
}

void LogEvent::Stamp(const Logger& logger, LogLevel eventLevel)
{
    level = eventLevel;
    // fetch_add returns the count before the addition, hence the + 1.
    sequence = g_sequence.fetch_add(1, std::memory_order_relaxed) + 1;
    thread = LogPlatform::CurrentThreadId();
    LogPlatform::ReadClock(seconds, milliseconds);
    message.clear();
    loggerName = logger.GetName().c_str();
}
