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
