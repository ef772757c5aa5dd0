/*
 * Measures recording time by subtracting the start and all finished pauses from the timer; a
 * nonzero m_pauseStart means paused.
 */
#include "recorder/screen/CEncRefClock.h"

namespace morvu {

std::uint32_t CEncRefClock::Now() const
{
    const std::uint32_t pauseStart = m_pauseStart.load();
    const std::uint32_t reading = pauseStart != 0 ? pauseStart : m_timing.TimerMs();
    // Reset at 1000, Pause at 4000, Resume at 6000: at 7000 this gives 7000 - 2000 - 1000 = 4000.
    return reading - m_pausedTotal.load() - m_start.load();
}

void CEncRefClock::Reset()
{
    m_start = m_timing.TimerMs();
    m_pausedTotal = 0;
    m_pauseStart = 0;
}

void CEncRefClock::Pause()
{
    m_pauseStart = m_timing.TimerMs();
}

void CEncRefClock::Resume()
{
    const std::uint32_t pauseStart = m_pauseStart.load();
    if (pauseStart == 0)
        return;  // not paused: nothing to account for
    m_pausedTotal += m_timing.TimerMs() - pauseStart;
    m_pauseStart = 0;
}

void CEncRefClock::Clear()
{
    m_start = 0;
    m_pausedTotal = 0;
    m_pauseStart = 0;
}

}  // namespace morvu
