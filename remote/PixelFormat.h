#pragma once
// The pixel format of the remote framebuffer protocol: 16 bytes, laid out as
// on the wire except that the three maxima are in host order in memory.

#include <cstdint>

namespace morvu {

struct PixelFormat {
    std::uint8_t bitsPerPixel = 8;
    std::uint8_t depth = 8;
    std::uint8_t bigEndian = 0;
    std::uint8_t trueColour = 1;
    std::uint16_t redMax = 7;
    std::uint16_t greenMax = 7;
    std::uint16_t blueMax = 3;
    std::uint8_t redShift = 0;
    std::uint8_t greenShift = 3;
    std::uint8_t blueShift = 6;
    std::uint8_t padding[3] = {0, 0, 0};
};

static_assert(sizeof(PixelFormat) == 16, "the pixel format is stored as its 16 bytes");

}  // namespace morvu
