#pragma once
// The recording's clock: multimedia-timer milliseconds since Reset, standing
// still while paused. Now() = (pause start, or the timer) - paused total -
// start, in wrapping 32-bit arithmetic, so it stays right across the
// timer's wrap.
//
// Reset, Pause, Resume and Clear run on the user-interface thread; Now() on
// any thread (the fields are atomic, a reading racing a Pause sees either
// side of it).
#include <atomic>
#include <cstdint>

#include "recorder/screen/IEncRefClock.h"
#include "recorder/screen/WriterTiming.h"

namespace morvu {

class CEncRefClock final : public IEncRefClock {
public:
    explicit CEncRefClock(IWriterTiming& timing = SystemWriterTiming()) : m_timing(timing) {}

    std::uint32_t Now() const override;

    void Reset();
    void Pause();
    void Resume();
    void Clear();

private:
    IWriterTiming& m_timing;
    std::atomic<std::uint32_t> m_start{0};
    std::atomic<std::uint32_t> m_pausedTotal{0};
    std::atomic<std::uint32_t> m_pauseStart{0};
};

}  // namespace morvu
