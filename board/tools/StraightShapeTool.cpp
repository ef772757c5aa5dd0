/*
 * Runs the band and finish steps once an anchor is set. Each move inverts the old band away and
 * draws a new one, with m_bandEnd and m_bandShown recording what is on the surface. A release
 * removes the band and has MakeShape build the element; a cancel removes it but keeps the anchor,
 * so a later move shows a band again.
 */
#include "board/tools/StraightShapeTool.h"

#include "board/elements/IDrawElem.h"
#include "board/tools/ToolGeometry.h"

void StraightShapeTool::Reset()
{
    ClearShape();
    if (ResetClearsPressure())
        m_pressureMax = 0;
}

RECT StraightShapeTool::DirtyFor(const ToolEvent& event) const
{
    RECT dirty = board::RectFromCorners(m_anchor.x, m_anchor.y, event.point.x, event.point.y);
    // A horizontal or vertical band has no area but must still be repainted.
    if (m_bandShown)
        dirty =
            board::SpanUnion(dirty, board::RectFromCorners(m_anchor.x, m_anchor.y, m_bandEnd.x, m_bandEnd.y));
    const int32_t w = LineWidth();
    board::InflateRect(dirty, w, w);
    return dirty;
}

RefPtr<IDrawElem> StraightShapeTool::OnAnchored(IDrawCanvas* canvas, const BandSurface& surface,
                                                const ToolEvent& event, RECT& dirty)
{
    // Must come before the switch, which overwrites the old band end that the area has to include.
    // Anchor (10, 10), old end (50, 10), new point (30, 20) and width 2 give 8, 8, 52, 22.
    dirty = DirtyFor(event);
    RaisePressure(event.point.pressure);

    switch (event.kind) {
        case ToolEventKind::Move:
            if (m_bandShown)
                InvertBand(surface, m_bandEnd);
            m_bandEnd = BandEndFor(event);
            InvertBand(surface, m_bandEnd);
            m_bandShown = true;
            return nullptr;
        case ToolEventKind::Cancel:
            if (m_bandShown)
                InvertBand(surface, m_bandEnd);
            m_bandShown = false;
            return nullptr;
        case ToolEventKind::ButtonUp: {
            if (m_bandShown)
                InvertBand(surface, m_bandEnd);
            BoardPoint second = BandEndFor(event);
            second.pressure = m_pressureMax;
            // Leaves m_anchor itself untouched, so MakeShape can still read it below.
            ClearShape();
            m_pressureMax = 0;
            return Finish(MakeShape(m_anchor, second), canvas);
        }
        case ToolEventKind::ButtonDown:
            break;
    }
    return nullptr;
}
