#pragma once
// Bytes received from the server over a sliding time window, so that the
// next update request can be held back while the inbound rate is above a
// limit. Record runs on the update thread, Wait on whichever thread sends an
// update request; the meter's own lock serialises them.

#include <cstdint>
#include <deque>
#include <mutex>

namespace morvu {

class CAvRateMeter {
public:
    static constexpr std::uint32_t kDefaultWindowMs = 2000;
    static constexpr std::uint32_t kDefaultLimitBytesPerSecond = 0x4000;
    static constexpr std::uint32_t kWaitStepMs = 10;

    // A millisecond tick count of a monotonic clock; wraps like GetTickCount.
    static std::uint32_t Now();

    void SetWindow(std::uint32_t windowMs);
    void SetLimit(std::uint32_t bytesPerSecond);

    void Record(std::uint32_t tickMs, std::uint32_t bytes);
    // Blocks in steps of kWaitStepMs while the rate over the window is above
    // the limit; returns the rate at which it returned, in bytes per second.
    std::uint32_t Wait();
    std::uint32_t GetRate(std::uint32_t nowMs);

private:
    struct Entry {
        std::uint32_t tickMs;
        std::uint32_t bytes;
    };

    void DropOlderThanWindow(std::uint32_t nowMs);  // lock held

    std::mutex m_lock;
    std::deque<Entry> m_entries;  // oldest first
    std::uint64_t m_totalBytes = 0;
    std::uint32_t m_windowMs = kDefaultWindowMs;
    std::uint32_t m_limitBytesPerSecond = kDefaultLimitBytesPerSecond;
};

}  // namespace morvu
