/*
 * Supplies the rectangle's band and its element; the corners are passed on in the order they were
 * placed, and DrawXorRect sorts them for the band.
 */
#include "board/tools/RectTool.h"

#include "board/elements/RectElem.h"

void RectTool::InvertBand(const BandSurface& surface, const BoardPoint& end)
{
    const POINT a = surface.At(m_anchor);
    const POINT b = surface.At(end);
    m_painter.XorRect(surface.dc, a.x, a.y, b.x, b.y);
}

RefPtr<IDrawElem> RectTool::MakeShape(const BoardPoint& first, const BoardPoint& second) const
{
    RefPtr<RectElem> rect = MakeRef<RectElem>();
    rect->SetPen(m_pen.Get());
    rect->Init(first, second);
    return rect;
}
