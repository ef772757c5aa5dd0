#pragma once
// Bytes over a sliding time window, judged against a limit in bytes per
// second. The screen-stream writer offers each chunk it wrote and holds the
// update thread back while the meter refuses. Products are taken in 64 bits,
// so large chunks or long windows cannot wrap the judgement.
//
// Not thread-safe: its owner serialises offers.
#include <cstdint>
#include <deque>

namespace morvu {

class CEncBitrateMeter {
public:
    static constexpr std::uint32_t kDefaultWindowMs = 5000;
    static constexpr std::uint32_t kDefaultLimitBytesPerSecond = 16384;

    CEncBitrateMeter() = default;
    CEncBitrateMeter(std::uint32_t windowMs, std::uint32_t limitBytesPerSecond);

    // A window of 0 ms counts as 1 ms: every offer is then judged alone.
    void Configure(std::uint32_t windowMs, std::uint32_t limitBytesPerSecond);

    // Offers `bytes` at time `nowMs`: true (and recorded) when the window
    // stays within the limit with them; false leaves the window as it was.
    bool Offer(std::uint32_t nowMs, std::uint32_t bytes);
    // Records `bytes` at `nowMs` without judging them.
    void Record(std::uint32_t nowMs, std::uint32_t bytes);

    std::uint64_t TotalBytes() const { return m_totalBytes; }
    std::uint32_t WindowMs() const { return m_windowMs; }
    std::uint32_t LimitBytesPerSecond() const { return m_limitBytesPerSecond; }

private:
    struct Entry {
        std::uint32_t timeMs;
        std::uint32_t bytes;
    };

    void DropExpired(std::uint32_t nowMs);

    std::uint64_t m_totalBytes = 0;
    std::uint32_t m_windowMs = kDefaultWindowMs;
    std::uint32_t m_limitBytesPerSecond = kDefaultLimitBytesPerSecond;
    std::deque<Entry> m_entries;
    std::uint32_t m_lastTimeMs = 0;
};

}  // namespace morvu
