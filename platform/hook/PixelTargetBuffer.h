#pragma once
// The arithmetic of redirected pixel writes: where a pixel of a 32-bit,
// bottom-up buffer lies and what a write leaves in it. No windows.h, so the
// host build tests it as it stands.

#include <cstdint>

namespace tamo::hook {

// What a redirected write does with the colour it is given.
enum class PixelInkMode {
    // The colour itself, opaque (Board mode).
    Opaque = 1,
    // The colour's red byte is a coverage: the blend colour is mixed into the
    // pixel by it and the pixel's alpha rises to it (Window mode).
    Coverage = 2,
};

// What GDI's SetPixel returns when nothing was set.
constexpr uint32_t kPixelNotSet = 0xFFFFFFFFu;

// A view of width x height pixels 0xAARRGGBB whose first row in memory is the
// bottom line of the picture. It does not own the pixels.
class PixelTargetBuffer {
public:
    PixelTargetBuffer() = default;
    // A null buffer or a side below 1 makes an empty view: every write is
    // dropped.
    PixelTargetBuffer(int32_t width, int32_t height, uint32_t* pixels);

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    uint32_t* Pixels() const { return m_pixels; }
    bool Contains(int32_t x, int32_t y) const;

    // Writes the COLORREF colour (0x00BBGGRR) at (x, y), y counted from the
    // top. Returns the colour, or kPixelNotSet when (x, y) lies outside and
    // nothing was written.
    uint32_t Write(int32_t x, int32_t y, uint32_t colour, uint32_t blendColour, PixelInkMode mode) const;

private:
    int32_t m_width = 0;
    int32_t m_height = 0;
    uint32_t* m_pixels = nullptr;
};

// The pixel that an opaque write of the COLORREF colour leaves.
uint32_t OpaquePixel(uint32_t colour);

// The pixel that a coverage write leaves on oldPixel: the red byte of colour
// is the coverage a; each channel moves from the old pixel towards the blend
// colour by a / 255 and alpha becomes the larger of a and the old alpha.
uint32_t CoveragePixel(uint32_t oldPixel, uint32_t colour, uint32_t blendColour);

}  // namespace tamo::hook
