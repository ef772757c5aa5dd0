#pragma once
// What the screen-stream writer needs of the system's time: the tick count
// that decides when a keep-alive is due, the multimedia timer under the
// reference clock, and a sleep for the throttle. Tests put their own in place.
#include <cstdint>

namespace morvu {

class IWriterTiming {
public:
    // Milliseconds since an arbitrary start, wrapping at 32 bits (GetTickCount).
    virtual std::uint32_t TickCountMs() = 0;
    // The multimedia timer in milliseconds, wrapping at 32 bits (timeGetTime).
    virtual std::uint32_t TimerMs() = 0;
    virtual void SleepMs(std::uint32_t durationMs) = 0;

protected:
    ~IWriterTiming() = default;
};

// The system's own; one object for the process, safe from every thread.
IWriterTiming& SystemWriterTiming();

}  // namespace morvu
