#pragma once
// A picture of the served screen as the server holds it: 32-bit pixels
// 0xXXRRGGBB (the byte order of a 32-bit top-down DIB on a little-endian
// machine; the top byte means nothing), rows packed.

#include <cstdint>
#include <vector>

#include "remote/pixels/Rect.h"

namespace morvu {

struct ScreenFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    // Pictures are numbered as they are taken (0: not numbered). Where the
    // taker compared this one with the picture numbered `baseSerial`, the
    // tiles that differ are in `changes`, so that viewers which have that
    // picture need not compare again.
    std::uint64_t serial = 0;
    std::uint64_t baseSerial = 0;
    std::vector<Rect> changes;

    void Resize(int newWidth, int newHeight)
    {
        width = newWidth;
        height = newHeight;
        pixels.assign(static_cast<std::size_t>(newWidth) * static_cast<std::size_t>(newHeight), 0);
    }
    Rect Bounds() const { return {0, 0, width, height}; }
    const std::uint32_t* Row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * width; }
    std::uint32_t* Row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width; }
};

}  // namespace morvu
