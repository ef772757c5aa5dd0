/*
 * Lends events out from a stack of plain pointers while a second array owns them for the pool's
 * whole life. Take pops the top slot and Give pushes the event back, both under the pool's lock.
 * Events made on the heap bypass the stack, and the free functions serve the process's pool.
 */
#include "log/LogEventPool.h"

#include "log/ScopedLock.h"

#include <chrono>
#include <thread>

LogEventPool::LogEventPool()
{
    for (std::size_t i = 0; i < kEventCount; ++i) {
        m_events[i] = std::make_unique<LogEvent>();
        m_events[i]->m_pooled = true;
        m_slots[i] = m_events[i].get();
    }
    m_freeCount = kEventCount;
}

LogEventPool::~LogEventPool()
{
    ScopedLock guard(m_lock);
    m_freeCount = 0;
    for (auto& event : m_events) {
        event.reset();
    }
}

LogEventPool& LogEventPool::Instance()
{
    static LogEventPool pool;
    return pool;
}

LogEvent* LogEventPool::Take()
{
    // Sleeps at most 50 times for 20 ms. The inner scope releases the lock before each sleep;
    // otherwise Give could not return an event meanwhile.
    for (int waitedMs = 0;; waitedMs += kWaitStepMs) {
        {
            ScopedLock guard(m_lock);
            if (m_freeCount > 0) {
                return m_slots[--m_freeCount];
            }
        }
        if (waitedMs >= kMaxWaitMs) {
            // Every event is held, possibly by statements that cannot end
            // before this one does: do without the pool.
            return new LogEvent();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kWaitStepMs));
    }
}

void LogEventPool::Give(LogEvent* event)
{
    if (!event->m_pooled) {
        delete event;
        return;
    }
    ScopedLock guard(m_lock);
    if (m_freeCount < kEventCount) {
        m_slots[m_freeCount++] = event;
    }
}

std::size_t LogEventPool::FreeCount()
{
    ScopedLock guard(m_lock);
    return m_freeCount;
}

LogEvent* TakeLogEvent()
{
    return LogEventPool::Instance().Take();
}

void GiveLogEvent(LogEvent* event)
{
    LogEventPool::Instance().Give(event);
}
