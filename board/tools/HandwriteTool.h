#pragma once

#include <deque>

#include "board/elements/HandwriteElem.h"
#include "board/pens/IDrawPen.h"
#include "board/tools/IDrawTool.h"

// Freehand writing ("handwrite"). From a button press on, every event with
// the left button held adds a segment from the last point to its own: the
// canvas's pen paints it at once and the recorder gets it as a board event
// (the pen travels with the first segment of a stroke only). The first event
// without the button, or a cancel, ends the stroke with a closing segment and
// hands out the finished element; the point of that event is not part of the
// stroke. A pen that leaves no ink makes the tool ignore every event.
class HandwriteTool : public IDrawTool {
public:
    static constexpr const char* kToolName = "handwrite";
    // Recent pointer positions a segment's repaint area covers.
    static constexpr size_t kMaxRecentPoints = 8;

    HandwriteTool() = default;
    HandwriteTool(const HandwriteTool&) = delete;
    HandwriteTool& operator=(const HandwriteTool&) = delete;

    const char* GetName() const override { return kToolName; }
    // A different pen first ends the drawing run of the one it replaces.
    void SetPen(IDrawPen* pen) override;
    void SetZoom(int32_t) override {}
    RefPtr<IDrawElem> OnMouse(IDrawCanvas* canvas, const ToolEvent& event, RECT& dirty) override;
    // Drops a stroke in progress without ending the pen's drawing run.
    void Reset() override;
    // The pen's held-back ink while a stroke is in progress.
    RECT PendingArea(IDrawCanvas* canvas) const override;
    void DrawPending(IDrawCanvas* canvas) override;
    bool TakePaintedArea(RECT& area) override;

private:
    RECT RecentArea() const;
    RefPtr<IDrawElem> FinishStroke(IDrawCanvas* canvas, const ToolEvent& event, const RECT& dirty);
    void AddSegment(IDrawCanvas* canvas, const ToolEvent& event, const RECT& dirty);
    // Paints, keeps and reports one segment from the last point to itself.
    void AddPointSegment(IDrawCanvas* canvas, int32_t position, const RECT& dirty);

    bool m_drawing = false;
    bool m_firstSegmentPending = false;
    RefPtr<IDrawPen> m_pen;
    ToolEvent m_last;
    // Only the tool holds it until it is handed out.
    RefPtr<HandwriteElem> m_element;
    std::deque<POINT> m_recentPoints;  // oldest first
};
