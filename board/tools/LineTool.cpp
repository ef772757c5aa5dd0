/*
 * Supplies the line's band and its element: the band is drawn in device coordinates, while the
 * element gets the page points unchanged.
 */
#include "board/tools/LineTool.h"

#include "board/elements/LineElem.h"

void LineTool::InvertBand(const BandSurface& surface, const BoardPoint& end)
{
    m_painter.XorLine(surface.dc, surface.At(m_anchor), surface.At(end));
}

RefPtr<IDrawElem> LineTool::MakeShape(const BoardPoint& first, const BoardPoint& second) const
{
    RefPtr<LineElem> line = MakeRef<LineElem>();
    line->SetPen(m_pen.Get());
    line->Init(first, second);
    return line;
}
