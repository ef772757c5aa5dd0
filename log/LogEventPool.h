#pragma once

#include "log/LogEvent.h"
#include "log/LogLock.h"

#include <array>
#include <cstddef>
#include <memory>

// The process's fixed set of preallocated log events, so that logging
// allocates nothing in the common case. Free events are a stack in slots
// [0, free count).
//
// When all events are taken, Take waits in short steps for one to come back,
// but only for a bounded time: a statement built inside an appender while the
// pool is empty would otherwise wait for itself. After that it hands out an
// overflow event from the heap, which Give deletes.
class LogEventPool {
public:
    static constexpr std::size_t kEventCount = 64;
    static constexpr int kWaitStepMs = 20;
    static constexpr int kMaxWaitMs = 1000;

    LogEventPool();
    ~LogEventPool();
    LogEventPool(const LogEventPool&) = delete;
    LogEventPool& operator=(const LogEventPool&) = delete;

    // The pool of the process, built on first use.
    static LogEventPool& Instance();

    LogEvent* Take();
    // Only events taken from this pool, each once.
    void Give(LogEvent* event);
    std::size_t FreeCount();

private:
    LogLock m_lock;
    std::array<std::unique_ptr<LogEvent>, kEventCount> m_events;
    std::array<LogEvent*, kEventCount> m_slots{};
    std::size_t m_freeCount = 0;
};

// The process pool's Take and Give.
LogEvent* TakeLogEvent();
void GiveLogEvent(LogEvent* event);
