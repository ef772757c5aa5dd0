#include "recorder/screen/CEncBitrateMeter.h"

namespace morvu {

CEncBitrateMeter::CEncBitrateMeter(std::uint32_t windowMs, std::uint32_t limitBytesPerSecond)
{
    Configure(windowMs, limitBytesPerSecond);
}

void CEncBitrateMeter::Configure(std::uint32_t windowMs, std::uint32_t limitBytesPerSecond)
{
    m_windowMs = windowMs == 0 ? 1 : windowMs;
    m_limitBytesPerSecond = limitBytesPerSecond;
}

void CEncBitrateMeter::DropExpired(std::uint32_t nowMs)
{
    // Entry times and now may straddle the 32-bit wrap: compare elapsed time.
    while (!m_entries.empty() && nowMs - m_entries.front().timeMs > m_windowMs) {
        m_totalBytes -= m_entries.front().bytes;
        m_entries.pop_front();
    }
}

bool CEncBitrateMeter::Offer(std::uint32_t nowMs, std::uint32_t bytes)
{
    DropExpired(nowMs);
    if ((m_totalBytes + bytes) * 1000 / m_windowMs <= m_limitBytesPerSecond) {
        Record(nowMs, bytes);
        return true;
    }
    if (m_totalBytes != 0)
        return false;
    // Nothing in the window: judge the offer by the time since the last one.
    const std::uint32_t elapsedMs = nowMs - m_lastTimeMs;
    if (elapsedMs == 0)
        return false;
    return std::uint64_t{bytes} * 1000 / elapsedMs <= m_limitBytesPerSecond;
}

void CEncBitrateMeter::Record(std::uint32_t nowMs, std::uint32_t bytes)
{
    DropExpired(nowMs);
    m_totalBytes += bytes;
    m_entries.push_back({nowMs, bytes});
    m_lastTimeMs = nowMs;
}

}  // namespace morvu
