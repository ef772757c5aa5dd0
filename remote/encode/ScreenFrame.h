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
