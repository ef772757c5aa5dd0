/*
 * Keeps a queue of received byte counts with a running total, and turns that total into bytes per
 * second. Record and GetRate first expire old entries against the tick they are given, then add or
 * compute; Wait polls GetRate until the rate fits the limit. One lock guards the queue, the total
 * and both settings.
 */
#include "remote/rfb/CAvRateMeter.h"

#include <chrono>
#include <thread>

namespace morvu {

std::uint32_t CAvRateMeter::Now()
{
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void CAvRateMeter::SetWindow(std::uint32_t windowMs)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // GetRate divides by the window, so zero becomes one millisecond.
    m_windowMs = windowMs == 0 ? 1 : windowMs;
}

void CAvRateMeter::SetLimit(std::uint32_t bytesPerSecond)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_limitBytesPerSecond = bytesPerSecond;
}

void CAvRateMeter::DropOlderThanWindow(std::uint32_t nowMs)
{
    // Signed differences, not sums: the tick count may wrap, and another
    // thread may have recorded a tick read just after ours. An entry exactly
    // one window old is kept.
    while (!m_entries.empty() && static_cast<std::int64_t>(static_cast<std::int32_t>(
                                     nowMs - m_entries.front().tickMs)) > m_windowMs) {
        m_totalBytes -= m_entries.front().bytes;
        m_entries.pop_front();
    }
}

void CAvRateMeter::Record(std::uint32_t tickMs, std::uint32_t bytes)
{
    std::lock_guard<std::mutex> hold(m_lock);
    DropOlderThanWindow(tickMs);
    m_totalBytes += bytes;
    m_entries.push_back({tickMs, bytes});
}

std::uint32_t CAvRateMeter::GetRate(std::uint32_t nowMs)
{
    std::lock_guard<std::mutex> hold(m_lock);
    DropOlderThanWindow(nowMs);
    // With 65536 bytes in a 2000 ms window this gives 32768 bytes per second.
    return static_cast<std::uint32_t>(m_totalBytes * 1000 / m_windowMs);
}

std::uint32_t CAvRateMeter::Wait()
{
    for (;;) {
        const std::uint32_t rate = GetRate(Now());
        std::uint32_t limit;
        {
            // Released before the sleep, so Record can go on and a new limit reaches a waiter.
            std::lock_guard<std::mutex> hold(m_lock);
            limit = m_limitBytesPerSecond;
        }
        if (rate <= limit)
            return rate;
        std::this_thread::sleep_for(std::chrono::milliseconds(kWaitStepMs));
    }
}

}  // namespace morvu
