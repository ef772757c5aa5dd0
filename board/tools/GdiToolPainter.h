#pragma once

#include "board/tools/IToolPainter.h"

// The tools' drawing with GDI: the rubber bands of RubberBand.h and the
// page's own redraw, clipped to the area.
class GdiToolPainter : public IToolPainter {
public:
    void XorLine(HDC dc, const POINT& from, const POINT& to) override;
    void XorRect(HDC dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
    void XorCircle(HDC dc, int32_t x, int32_t y, int32_t radius) override;
    void XorArc(HDC dc, int32_t x, int32_t y, int32_t radius, float startDegrees, float endDegrees) override;
    void RedrawArea(IDrawCanvas* canvas, BoardPage& page, const RECT& area) override;
};
