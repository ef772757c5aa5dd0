/*
 * Builds one handwriting element from a run of pointer events. OnMouse remembers recent positions,
 * starts a stroke on a press and then passes each event to AddSegment or FinishStroke; both paint
 * with the pen, store the segment in the element and report it to the recorder. m_drawing marks a
 * stroke in progress, and m_last is where the next segment starts. The element is created ahead of
 * the press and collects segments until FinishStroke hands it out.
 */
#include "board/tools/HandwriteTool.h"

#include "board/model/BoardEventWriter.h"

void HandwriteTool::SetPen(IDrawPen* pen)
{
    if (pen == m_pen.Get())
        return;
    if (m_pen)
        m_pen->EndDraw();
    m_pen = pen;
}

void HandwriteTool::Reset()
{
    // m_firstSegmentPending can stay as it is: the next press sets it before anything reads it.
    m_drawing = false;
    m_last = ToolEvent{};
    m_recentPoints.clear();
    if (m_pen)
        m_pen->ResetStroke();
    m_element.Reset();
}

RECT HandwriteTool::PendingArea(IDrawCanvas* canvas) const
{
    if (!m_drawing || !m_pen)
        return board::MakeRect(0, 0, 0, 0);
    return m_pen->PendingArea(canvas);
}

void HandwriteTool::DrawPending(IDrawCanvas* canvas)
{
    if (m_drawing && m_pen)
        m_pen->DrawPending(canvas);
}

bool HandwriteTool::TakePaintedArea(RECT& area)
{
    return m_pen && m_pen->TakePaintedArea(area);
}

RECT HandwriteTool::RecentArea() const
{
    RECT area = board::MakeRect(0, 0, 0, 0);
    const int32_t w = m_pen->GetLineWidth();
    // Takes neighbouring points in pairs, so a single point gives an empty area. With width 3,
    // (10, 10) and (20, 15) give 7, 7, 23, 18.
    for (size_t i = 1; i < m_recentPoints.size(); ++i) {
        const POINT& a = m_recentPoints[i - 1];
        const POINT& b = m_recentPoints[i];
        RECT pair = board::RectFromCorners(a.x, a.y, b.x, b.y);
        board::InflateRect(pair, w, w);
        board::UnionRect(area, area, pair);
    }
    return area;
}

RefPtr<IDrawElem> HandwriteTool::OnMouse(IDrawCanvas* canvas, const ToolEvent& event, RECT& dirty)
{
    if (!m_pen || !m_pen->IsInking())
        return nullptr;
    if (!m_element)
        m_element = MakeRef<HandwriteElem>();

    // Positions from before the press are kept too, so the repaint area of a stroke's first
    // segments reaches back to them.
    m_recentPoints.push_back(POINT{event.point.x, event.point.y});
    if (m_recentPoints.size() > kMaxRecentPoints)
        m_recentPoints.pop_front();

    if (!m_drawing) {
        board::SetRectEmpty(dirty);
        if (event.kind == ToolEventKind::ButtonDown) {
            m_drawing = true;
            m_firstSegmentPending = true;
            m_last = event;
            m_pen->BeginDraw();
        }
        return nullptr;
    }

    dirty = RecentArea();
    if (event.kind == ToolEventKind::Cancel || (event.keys & kToolKeyLeftButton) == 0)
        return FinishStroke(canvas, event, dirty);
    AddSegment(canvas, event, dirty);
    return nullptr;
}

void HandwriteTool::AddPointSegment(IDrawCanvas* canvas, int32_t position, const RECT& dirty)
{
    const HandwriteStroke segment(kStrokeKindSegment, m_last.point, m_last.point, position);
    m_pen->DrawSegment(canvas, segment);
    m_element->AddStroke(segment);
    CurrentRecorder().WriteStrokeSegment(segment, position == kStrokeFirst ? m_pen : nullptr, &dirty);
}

RefPtr<IDrawElem> HandwriteTool::FinishStroke(IDrawCanvas* canvas, const ToolEvent& event, const RECT& dirty)
{
    if (m_firstSegmentPending) {
        // Pressed and released without a segment: the stroke becomes a dot,
        // one pixel to the left when the release came at the same place.
        m_firstSegmentPending = false;
        // A press and release at (50, 40) give a first and a last segment, both at (49, 40).
        if (m_last.point.x == event.point.x && m_last.point.y == event.point.y)
            --m_last.point.x;
        AddPointSegment(canvas, kStrokeFirst, dirty);
    }
    m_drawing = false;
    AddPointSegment(canvas, kStrokeLast, dirty);

    m_element->SetPen(m_pen.Get());
    m_last = ToolEvent{};
    m_pen->EndDraw();
    m_recentPoints.clear();
    // Runs after the closing segment and the pen are in the element, so that id and bounds come
    // from the finished stroke.
    m_element->ComputeId();
    m_element->ComputeBounds();
    RefPtr<IDrawElem> finished = m_element;
    // Letting go here makes the next event start a fresh element instead of adding to the finished
    // one.
    m_element.Reset();
    return finished;
}

void HandwriteTool::AddSegment(IDrawCanvas* canvas, const ToolEvent& event, const RECT& dirty)
{
    const int32_t position = m_firstSegmentPending ? kStrokeFirst : kStrokeMiddle;
    m_firstSegmentPending = false;
    const HandwriteStroke segment(kStrokeKindSegment, m_last.point, event.point, position);
    CurrentRecorder().WriteStrokeSegment(segment, position == kStrokeFirst ? m_pen : nullptr, &dirty);
    m_pen->DrawSegment(canvas, segment);
    m_element->AddStroke(segment);
    m_last = event;
}
