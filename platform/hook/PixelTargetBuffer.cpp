/*
 * Maps a top-down coordinate to a pixel in a bottom-up buffer and stores either an opaque colour
 * or a blend there. Write drops points outside the view, then picks OpaquePixel or CoveragePixel
 * by mode. Both convert from COLORREF's byte order to the buffer's.
 */
#include "platform/hook/PixelTargetBuffer.h"

#include <algorithm>
#include <cstddef>

namespace tamo::hook {
namespace {

// COLORREF keeps red in the lowest byte, a buffer pixel keeps blue there.
uint32_t RedOf(uint32_t colour)
{
    return colour & 0xFFu;
}
uint32_t GreenOf(uint32_t colour)
{
    return (colour >> 8) & 0xFFu;
}
uint32_t BlueOf(uint32_t colour)
{
    return (colour >> 16) & 0xFFu;
}

// Weighted mean, rounded down: towards 200, from 100 and coverage 51 give (10200 + 20400) / 255 =
// 120. Coverage must not exceed 255, or the subtraction wraps.
uint32_t Mix(uint32_t towards, uint32_t from, uint32_t coverage)
{
    return (towards * coverage + from * (255u - coverage)) / 255u;
}

}  // namespace

PixelTargetBuffer::PixelTargetBuffer(int32_t width, int32_t height, uint32_t* pixels)
{
    if (pixels != nullptr && width > 0 && height > 0) {
        m_width = width;
        m_height = height;
        m_pixels = pixels;
    }
}

bool PixelTargetBuffer::Contains(int32_t x, int32_t y) const
{
    return x >= 0 && y >= 0 && x < m_width && y < m_height;
}

uint32_t PixelTargetBuffer::Write(int32_t x, int32_t y, uint32_t colour, uint32_t blendColour,
                                  PixelInkMode mode) const
{
    if (!Contains(x, y)) {
        return kPixelNotSet;
    }
    // Bottom-up rows; the product can pass 2^31 on a large buffer.
    const size_t row = static_cast<size_t>(m_height - 1 - y);
    // In a 4 x 3 buffer, (1, 0) is in row 2, at index 2 * 4 + 1 = 9.
    uint32_t& pixel = m_pixels[row * static_cast<size_t>(m_width) + static_cast<size_t>(x)];
    pixel = mode == PixelInkMode::Coverage ? CoveragePixel(pixel, colour, blendColour) : OpaquePixel(colour);
    return colour;
}

uint32_t OpaquePixel(uint32_t colour)
{
    return 0xFF000000u | (RedOf(colour) << 16) | (GreenOf(colour) << 8) | BlueOf(colour);
}

uint32_t CoveragePixel(uint32_t oldPixel, uint32_t colour, uint32_t blendColour)
{
    // Coverage 0 leaves the old pixel unchanged; 255 leaves the blend colour fully opaque.
    const uint32_t coverage = RedOf(colour);
    const uint32_t oldAlpha = oldPixel >> 24;
    const uint32_t red = Mix(RedOf(blendColour), (oldPixel >> 16) & 0xFFu, coverage);
    const uint32_t green = Mix(GreenOf(blendColour), (oldPixel >> 8) & 0xFFu, coverage);
    const uint32_t blue = Mix(BlueOf(blendColour), oldPixel & 0xFFu, coverage);
    const uint32_t alpha = std::max(coverage, oldAlpha);
    return (alpha << 24) | (red << 16) | (green << 8) | blue;
}

}  // namespace tamo::hook
