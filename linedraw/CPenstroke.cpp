/*
 * Hands each drawing call to the LineStroker held by value, through a GdiPixelSurface that lives
 * only for that call. The stroke state therefore carries over from call to call, while no device
 * context is kept.
 */
#include "linedraw/CPenstroke.h"

#include "linedraw/GdiPixelSurface.h"

CPenstroke::CPenstroke() = default;
CPenstroke::~CPenstroke() = default;
CPenstroke::CPenstroke(const CPenstroke& other) = default;
CPenstroke& CPenstroke::operator=(const CPenstroke& other) = default;

void CPenstroke::Line_Bezier(HDC dc, int xPrev, int yPrev, int x, int y, int width, COLORREF colour,
                             LINE_POS position, int limit, float zoom)
{
    GdiPixelSurface surface(dc);
    m_stroker.LineBezier(surface, xPrev, yPrev, x, y, width, colour, position, limit, zoom);
}

void CPenstroke::Line_Pending(HDC dc, int x, int y, int width, COLORREF colour, int limit, float zoom) const
{
    GdiPixelSurface surface(dc);
    m_stroker.DrawPending(surface, x, y, width, colour, limit, zoom);
}

RECT CPenstroke::Line_PendingBounds(int x, int y, float zoom) const
{
    const linedraw::LineStroker::PixelBox box = m_stroker.PendingBounds(x, y, zoom);
    return RECT{box.left, box.top, box.right, box.bottom};
}

// Taking the box empties it, so a second call with no painting in between returns an empty RECT.
RECT CPenstroke::Line_TakePaintedBounds()
{
    const linedraw::LineStroker::PixelBox box = m_stroker.TakePaintedBox();
    return RECT{box.left, box.top, box.right, box.bottom};
}
