#pragma once
// Where the line stroker paints: a grid of 0x00BBGGRR pixels. The GDI binding
// of the line-drawing library answers with GetPixel, SetPixel and PatBlt on a
// device context; the tests and benchmarks use a plain memory surface.

#include <cstdint>

namespace linedraw {

// GetPixel's answer for a pixel the surface does not hold (GDI's CLR_INVALID).
constexpr uint32_t kNoPixel = 0xFFFFFFFF;

class IPixelSurface {
public:
    virtual ~IPixelSurface() = default;

    // The colour at (x, y), or kNoPixel outside the surface.
    virtual uint32_t GetPixel(int x, int y) = 0;
    // Writes outside the surface are ignored.
    virtual void SetPixel(int x, int y, uint32_t colour) = 0;
    // Fills the size x size square whose top-left pixel is (x, y), clipped.
    virtual void FillBlock(int x, int y, int size, uint32_t colour) = 0;
};

}  // namespace linedraw
