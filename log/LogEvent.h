#pragma once

#include "log/LogLevel.h"

#include <cstddef>
#include <cstdint>
#include <string>

class Logger;

// One log record. Events live in the LogEventPool and are reused: Stamp
// resets one for a new statement, keeping the message's capacity. An event
// belongs to one statement at a time and needs no lock.
class LogEvent {
public:
    static constexpr std::size_t kMessageReserveBytes = 2048;

    LogEvent();

    // Fills level, a new sequence number, the calling thread, the clock and the
    // logger's name, and empties the message.
    void Stamp(const Logger& logger, LogLevel level);

    // Distinct per event of the process; the first event stamped has 1.
    std::int32_t sequence = 0;
    LogLevel level = LogLevels::OFF;
    std::uint32_t thread = 0;
    // Calendar time of the stamp: seconds since 1970 and the millisecond part.
    std::int64_t seconds = 0;
    std::int32_t milliseconds = 0;
    std::string message;
    // Points into the logger's record, which outlives every statement made on it.
    const char* loggerName = nullptr;

private:
    friend class LogEventPool;
    // False for the overflow events that an exhausted pool hands out.
    bool m_pooled = false;
};
