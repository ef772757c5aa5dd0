#pragma once

#include <windows.h>

#include "linedraw/core/PixelSurface.h"

// The line stroker's surface on a device context. Pixels go through the
// gdi32 imports GetPixel and SetPixel of this library, so a surface that
// redirects those calls (the annotation layer's pixel target) receives them.
class GdiPixelSurface : public linedraw::IPixelSurface {
public:
    explicit GdiPixelSurface(HDC dc) : m_dc(dc) {}

    uint32_t GetPixel(int x, int y) override;
    void SetPixel(int x, int y, uint32_t colour) override;
    void FillBlock(int x, int y, int size, uint32_t colour) override;

private:
    HDC m_dc;
};
