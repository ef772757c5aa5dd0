/*
 * Stretches a circle from a fixed centre and turns the next release into a CircleElem. The band is
 * drawn by XOR, so drawing it again at the same radius removes it; m_bandRadius and m_bandShown
 * must therefore match what is on the surface.
 */
#include "board/tools/CircleTool.h"

#include "board/elements/CircleElem.h"
#include "board/tools/ToolGeometry.h"

void CircleTool::Reset()
{
    ClearShape();
    m_pressureMax = 0;
}

void CircleTool::InvertBand(const BandSurface& surface)
{
    const POINT centre = surface.At(m_anchor);
    m_painter.XorCircle(surface.dc, centre.x, centre.y, m_bandRadius);
}

RefPtr<IDrawElem> CircleTool::OnAnchored(IDrawCanvas* canvas, const BandSurface& surface,
                                         const ToolEvent& event, RECT& dirty)
{
    const int32_t d = board::PointDistance(event.point, m_anchor);
    // Computed before Move replaces m_bandRadius: shrinking from 30 to 20 must still cover the old
    // disc of 30.
    dirty = DiscBounds(m_anchor, d);
    if (m_bandShown)
        dirty = board::SpanUnion(dirty, DiscBounds(m_anchor, m_bandRadius));
    board::InflateRect(dirty, LineWidth(), LineWidth());

    switch (event.kind) {
        case ToolEventKind::Move:
            if (m_bandShown)
                InvertBand(surface);
            m_bandRadius = d;
            InvertBand(surface);
            m_bandShown = true;
            return nullptr;
        case ToolEventKind::Cancel:
            if (m_bandShown)
                InvertBand(surface);
            m_bandShown = false;
            return nullptr;
        case ToolEventKind::ButtonUp: {
            if (m_bandShown)
                InvertBand(surface);
            ClearShape();
            m_pressureMax = 0;
            RefPtr<CircleElem> circle = MakeRef<CircleElem>();
            circle->SetPen(m_pen.Get());
            // The centre is still read here, so ClearShape must leave m_anchor as it is.
            circle->Init(m_anchor, event.point);
            return Finish(circle, canvas);
        }
        case ToolEventKind::ButtonDown:
            break;
    }
    return nullptr;
}
