#pragma once

#include "log/LogLevel.h"
#include "log/LogLock.h"
#include "log/Logger.h"
#include "log/RefCounted.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class LogAppender;
class LogFilter;

// The shared record behind every Logger handle of one name. Created by the
// repository and never copied; deleted when the last handle lets go. The lock
// guards the appender list, the parent and the children; the level is atomic
// because it is read without the lock.
class LoggerData {
public:
    explicit LoggerData(std::string loggerName);
    ~LoggerData();
    LoggerData(const LoggerData&) = delete;
    LoggerData& operator=(const LoggerData&) = delete;

    void AddRef() noexcept { refcount.fetch_add(1, std::memory_order_relaxed); }
    void Release() noexcept
    {
        if (refcount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            delete this;
        }
    }

    std::atomic<std::int32_t> refcount{0};
    LogLock lock;
    const std::string name;
    std::vector<RefPtr<LogAppender>> appenders;
    Logger parent;
    // Not owning: each child holds its parent, not the other way round.
    std::vector<LoggerData*> children;
    RefPtr<LogFilter> filter;
    bool resolved = false;
    std::atomic<bool> additivity{true};
    std::atomic<LogLevel> level{LogLevels::OFF};
};
