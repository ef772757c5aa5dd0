#pragma once
#include <cstdint>

namespace morvu {

// The recording's reference clock: milliseconds of recorded time. The
// screen-stream writer stamps its samples with it; any thread may ask.
class IEncRefClock {
public:
    virtual std::uint32_t Now() const = 0;

protected:
    ~IEncRefClock() = default;
};

}  // namespace morvu
