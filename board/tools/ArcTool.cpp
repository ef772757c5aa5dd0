/*
 * Turns the pointer events that follow the placing of the centre into an inverted circle band,
 * then an inverted arc band, and at last a finished ArcElem. OnAnchored sends each event to
 * ChooseRadius until m_radiusSet is true, and to ChooseEnd after that. Both put the area to
 * repaint in the caller's rectangle before they act on the event. Bands are drawn by XOR, so a
 * second call with the same values erases the first, and m_bandShown records whether one is on
 * screen.
 */
#include "board/tools/ArcTool.h"

#include "board/elements/ArcElem.h"
#include "board/elements/CircleElem.h"
#include "board/tools/ToolGeometry.h"

void ArcTool::Reset()
{
    ClearShape();
    m_radiusSet = false;
    m_pressureMax = 0;
}

// Erasing works only while m_radius still has the value the band was drawn with, so callers invert
// the old circle before they store a new radius.
void ArcTool::InvertCircle(const BandSurface& surface)
{
    const POINT centre = surface.At(m_anchor);
    m_painter.XorCircle(surface.dc, centre.x, centre.y, m_radius);
}

void ArcTool::InvertArc(const BandSurface& surface)
{
    const POINT centre = surface.At(m_anchor);
    m_painter.XorArc(surface.dc, centre.x, centre.y, m_radius, m_startDegrees, m_endDegrees);
}

RefPtr<IDrawElem> ArcTool::OnAnchored(IDrawCanvas* canvas, const BandSurface& surface, const ToolEvent& event,
                                      RECT& dirty)
{
    if (!m_radiusSet) {
        ChooseRadius(surface, event, dirty);
        return nullptr;
    }
    return ChooseEnd(canvas, surface, event, dirty);
}

void ArcTool::ChooseRadius(const BandSurface& surface, const ToolEvent& event, RECT& dirty)
{
    const int32_t d = board::PointDistance(event.point, m_anchor);
    dirty = DiscBounds(m_anchor, d);
    // The old circle has to be covered too, as it may be the larger one: with an old radius of 50,
    // a new distance of 30 and a line width of 4, the area reaches 54 from the centre.
    if (m_bandShown)
        dirty = board::SpanUnion(dirty, DiscBounds(m_anchor, m_radius));
    board::InflateRect(dirty, LineWidth(), LineWidth());

    switch (event.kind) {
        case ToolEventKind::Move:
            if (m_bandShown)
                InvertCircle(surface);
            m_radius = d;
            InvertCircle(surface);
            m_bandShown = true;
            break;
        case ToolEventKind::Cancel:
            if (m_bandShown)
                InvertCircle(surface);
            m_bandShown = false;
            break;
        case ToolEventKind::ButtonUp:
            // The radius stays what the last move made it.
            if (m_bandShown)
                InvertCircle(surface);
            m_bandShown = false;
            m_radiusSet = true;
            // Equal angles make the arc start with no sweep; moves from here on change only the
            // end angle.
            m_startDegrees = m_endDegrees = board::AngleOfPoint(event.point, m_anchor);
            break;
        case ToolEventKind::ButtonDown:
            break;
    }
}

RefPtr<IDrawElem> ArcTool::ChooseEnd(IDrawCanvas* canvas, const BandSurface& surface, const ToolEvent& event,
                                     RECT& dirty)
{
    // The band and the finished arc lie on the circle of the chosen radius,
    // wherever the pointer is: the repaint covers that circle as well as the
    // pointer's distance.
    const int32_t d = board::PointDistance(event.point, m_anchor);
    RECT arcArea = DiscBounds(m_anchor, m_radius);
    board::InflateRect(arcArea, LineWidth(), LineWidth());
    dirty = board::SpanUnion(DiscBounds(m_anchor, d), arcArea);

    switch (event.kind) {
        case ToolEventKind::Move:
            if (m_bandShown)
                InvertArc(surface);
            m_endDegrees = board::AngleOfPoint(event.point, m_anchor);
            InvertArc(surface);
            m_bandShown = true;
            return nullptr;
        case ToolEventKind::ButtonUp: {
            // The end angle is the last move's.
            if (m_bandShown)
                InvertArc(surface);
            // Reset leaves m_radius and both angles alone, and Init below still needs them.
            Reset();
            RefPtr<ArcElem> arc = MakeRef<ArcElem>();
            arc->SetPen(m_pen.Get());
            arc->Init(m_anchor, m_radius, m_startDegrees, m_endDegrees);
            return Finish(arc, canvas);
        }
        case ToolEventKind::ButtonDown:
        case ToolEventKind::Cancel:
            // A band stays shown.
            break;
    }
    return nullptr;
}
