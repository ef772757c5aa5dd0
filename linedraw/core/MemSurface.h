#pragma once

#include <cstdint>
#include <vector>

#include "linedraw/core/PixelSurface.h"

namespace linedraw {

// A pixel surface in memory, top row first, every pixel 0x00BBGGRR. Pixels
// outside it read as kNoPixel and take no writes.
class MemSurface : public IPixelSurface {
public:
    // Sides above kMaxSide are cut to it; below 0 count as 0.
    static constexpr int kMaxSide = 16384;

    MemSurface(int width, int height, uint32_t fill);

    uint32_t GetPixel(int x, int y) override;
    void SetPixel(int x, int y, uint32_t colour) override;
    void FillBlock(int x, int y, int size, uint32_t colour) override;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // The pixel at (x, y); kNoPixel outside.
    uint32_t At(int x, int y) const;
    void Fill(uint32_t colour);
    const std::vector<uint32_t>& Pixels() const { return m_pixels; }

private:
    bool Holds(int x, int y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }

    int m_width;
    int m_height;
    std::vector<uint32_t> m_pixels;
};

// FNV-1a over the pixels, row by row from the top, each as four bytes
// little-endian: the same picture gives the same sum on every platform.
uint64_t PixelChecksum(const std::vector<uint32_t>& pixels);

}  // namespace linedraw
