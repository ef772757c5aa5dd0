/*
 * Supplies the underline's own parts to the straight-shape base: the area to repaint, the end of
 * the band, its drawing and the finished element. The band's end always takes the anchor's y.
 */
#include "board/tools/UnderlineTool.h"

#include "board/elements/UnderlineElem.h"
#include "board/tools/ToolGeometry.h"

namespace {

// How far the wave reaches above and below its base line, beyond the pen.
constexpr int32_t kWaveReach = 4;

}  // namespace

RECT UnderlineTool::DirtyFor(const ToolEvent& event) const
{
    RECT dirty = board::RectFromCorners(m_anchor.x, m_anchor.y - 1, event.point.x, m_anchor.y + 2);
    // A band already on screen may reach further than the new one, so its area is included to have
    // it repainted too.
    if (m_bandShown) {
        dirty = board::SpanUnion(
            dirty, board::RectFromCorners(m_anchor.x, m_anchor.y - 1, m_bandEnd.x, m_bandEnd.y + 1));
    }
    const int32_t w = LineWidth();
    // A line width of 3 adds 3 at the sides and 10 above and below.
    board::InflateRect(dirty, w, 2 * w + kWaveReach);
    return dirty;
}

BoardPoint UnderlineTool::BandEndFor(const ToolEvent& event) const
{
    return BoardPoint{event.point.x, m_anchor.y, event.point.pressure};
}

void UnderlineTool::InvertBand(const BandSurface& surface, const BoardPoint& end)
{
    m_painter.XorLine(surface.dc, surface.At(m_anchor), surface.At(end));
}

RefPtr<IDrawElem> UnderlineTool::MakeShape(const BoardPoint& first, const BoardPoint& second) const
{
    RefPtr<UnderlineElem> underline = MakeRef<UnderlineElem>();
    underline->SetPen(m_pen.Get());
    underline->Init(first, second);
    return underline;
}
