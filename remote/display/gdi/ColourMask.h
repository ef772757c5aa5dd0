#pragma once
// A colour's maximum and shift from its bit mask in a pixel (0x7C00 gives
// maximum 31 at shift 10).

#include <cstdint>

namespace morvu {

struct MaxShift {
    std::uint16_t max = 0;
    std::uint8_t shift = 0;
};

// A zero mask has no colour: maximum 0 at shift 0.
MaxShift MaskMaxShift(std::uint32_t mask);

}  // namespace morvu
