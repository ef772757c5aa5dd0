/*
 * Keeps a picture in one row-major vector and clips each access to it. Single reads and writes
 * share one bounds test, while a block fill clips its square once and then writes untested. The
 * setters keep the low 24 bits of a colour, so a pixel they write can't be mistaken for kNoPixel.
 */
#include "linedraw/core/MemSurface.h"

#include <algorithm>

namespace linedraw {

// The sides are declared before the pixels, so both are already clamped when the vector's size is
// computed.
MemSurface::MemSurface(int width, int height, uint32_t fill)
    : m_width(std::clamp(width, 0, kMaxSide)),
      m_height(std::clamp(height, 0, kMaxSide)),
      m_pixels(static_cast<size_t>(m_width) * static_cast<size_t>(m_height), fill)
{}

uint32_t MemSurface::GetPixel(int x, int y)
{
    return At(x, y);
}

uint32_t MemSurface::At(int x, int y) const
{
    return Holds(x, y) ? m_pixels[static_cast<size_t>(y) * m_width + x] : kNoPixel;
}

void MemSurface::SetPixel(int x, int y, uint32_t colour)
{
    if (Holds(x, y))
        m_pixels[static_cast<size_t>(y) * m_width + x] = colour & 0xFFFFFF;
}

void MemSurface::FillBlock(int x, int y, int size, uint32_t colour)
{
    // In 64 bits: a block near the edge of the int range must not wrap.
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t top = std::max<int64_t>(y, 0);
    // With x = -3, size 5 and width 10, left is 0 and right is 2, so two columns are painted; a
    // size of 0 or less paints none.
    const int64_t right = std::min<int64_t>(static_cast<int64_t>(x) + size, m_width);
    const int64_t bottom = std::min<int64_t>(static_cast<int64_t>(y) + size, m_height);
    for (int64_t row = top; row < bottom; ++row)
        for (int64_t column = left; column < right; ++column)
            m_pixels[static_cast<size_t>(row * m_width + column)] = colour & 0xFFFFFF;
}

void MemSurface::Fill(uint32_t colour)
{
    std::fill(m_pixels.begin(), m_pixels.end(), colour & 0xFFFFFF);
}

uint64_t PixelChecksum(const std::vector<uint32_t>& pixels)
{
    uint64_t sum = 0xcbf29ce484222325ull;
    for (uint32_t pixel : pixels) {
        for (int shift = 0; shift < 32; shift += 8) {
            sum ^= (pixel >> shift) & 0xFF;
            sum *= 0x100000001b3ull;
        }
    }
    return sum;
}

}  // namespace linedraw
