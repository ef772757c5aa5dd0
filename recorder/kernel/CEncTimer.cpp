/*
 * Runs a callback at a fixed period on a thread of its own, with one mutex guarding the callback,
 * the stop flag and the thread handle.
 */
#include "recorder/kernel/CEncTimer.h"

#include <chrono>

namespace morvu {

void CEncTimer::Start(Tick tick, std::uint32_t intervalMs)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_thread.joinable())
        return;
    m_tick = std::move(tick);
    m_intervalMs = intervalMs;
    m_stop = false;
    m_thread = std::thread(&CEncTimer::Run, this);
}

void CEncTimer::Stop()
{
    std::thread thread;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stop = true;
        m_wake.notify_all();
        // Moved out so the join happens without the mutex, which Run must take again to leave its
        // wait.
        thread = std::move(m_thread);
    }
    if (thread.joinable())
        thread.join();
}

bool CEncTimer::IsRunning() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_thread.joinable();
}

void CEncTimer::Run()
{
    std::unique_lock<std::mutex> lock(m_lock);
    auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_intervalMs);
    while (!m_stop) {
        if (m_wake.wait_until(lock, next, [this] { return m_stop; }))
            break;
        m_tick();
        // Counted from the last due time, not from now, so a slow tick doesn't shift the schedule.
        next += std::chrono::milliseconds(m_intervalMs);
    }
}

}  // namespace morvu
