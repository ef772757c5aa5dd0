#pragma once

#include <cstdint>

#include "board/canvas/IDrawCanvas.h"
#include "board/common/Geometry.h"

class BoardPage;

// What the tools draw besides elements: inverting rubber bands and the
// eraser's redraw of the area its removed elements covered. The tools' state
// machines stay free of the window system behind it; GdiToolPainter draws
// with GDI, tests put a recorder in its place.
//
// Coordinates are those of the device context (page coordinates plus the
// canvas origin). Drawing a band twice leaves the surface as it was.
class IToolPainter {
public:
    virtual ~IToolPainter() = default;

    virtual void XorLine(HDC dc, const POINT& from, const POINT& to) = 0;
    virtual void XorRect(HDC dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2) = 0;
    virtual void XorCircle(HDC dc, int32_t x, int32_t y, int32_t radius) = 0;
    // The arc from `startDegrees` counter-clockwise (on the screen) to
    // `endDegrees`, passing 360 when the end is smaller.
    virtual void XorArc(HDC dc, int32_t x, int32_t y, int32_t radius, float startDegrees,
                        float endDegrees) = 0;

    // Redraws `area` of the page (background and the elements there) on the
    // canvas's drawing surface, clipped to the area.
    virtual void RedrawArea(IDrawCanvas* canvas, BoardPage& page, const RECT& area) = 0;
};

// The painter the tools use unless they are given another: GDI on Windows;
// elsewhere one that draws nothing, as there is no surface to draw on.
IToolPainter& DefaultToolPainter();
