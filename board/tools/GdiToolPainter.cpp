/*
 * Forwards the tools' band calls to the rubber-band functions and redraws page areas through
 * BoardPage. The painter keeps no state, so one shared instance can serve several tools.
 */
#include "board/tools/GdiToolPainter.h"

#include "board/model/BoardPage.h"
#include "board/tools/RubberBand.h"

void GdiToolPainter::XorLine(HDC dc, const POINT& from, const POINT& to)
{
    DrawXorLine(dc, &from, &to);
}

void GdiToolPainter::XorRect(HDC dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    DrawXorRect(dc, x1, y1, x2, y2);
}

void GdiToolPainter::XorCircle(HDC dc, int32_t x, int32_t y, int32_t radius)
{
    DrawXorCircle(dc, x, y, radius);
}

void GdiToolPainter::XorArc(HDC dc, int32_t x, int32_t y, int32_t radius, float startDegrees,
                            float endDegrees)
{
    DrawXorArc(dc, x, y, radius, startDegrees, endDegrees);
}

void GdiToolPainter::RedrawArea(IDrawCanvas* canvas, BoardPage& page, const RECT& area)
{
    HDC dc = canvas->GetDrawDC();
    IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
    // DrawAround takes a centre and half sizes: an area from 10 to 30 across gives centre 20 and
    // half size 10.
    const HitRegion region{(area.left + area.right) / 2, (area.top + area.bottom) / 2,
                           (area.right - area.left) / 2, (area.bottom - area.top) / 2};
    page.DrawAround(canvas, region);
    // Drops the clip region entirely; a clip set on this DC before the call does not come back.
    SelectClipRgn(dc, nullptr);
}

IToolPainter& DefaultToolPainter()
{
    static GdiToolPainter painter;
    return painter;
}
