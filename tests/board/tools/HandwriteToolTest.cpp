// Handwriting: the segments a stroke makes, what the pen paints, the board
// events the recorder gets and the element handed out at the end.
#include <gtest/gtest.h>

#include "board/elements/HandwriteElem.h"
#include "board/tools/HandwriteTool.h"
#include "tests/board/tools/ToolTestSupport.h"

using namespace tooltest;

namespace {

// Tests how HandwriteTool turns a press, drags and an ending into stroke segments. One stroke is
// observed in three places that must agree: the segments the fake pen painted, the events in the
// recorder spy and the element returned at the end. A press opens the pen's run, a drag adds a
// segment from the previous point, and the ending adds a closing segment of no length. The other
// tests cover clicks, ways to end a stroke, Reset, the repaint window and pen changes.
HandwriteStroke Segment(BoardPoint from, BoardPoint to, int32_t position)
{
    return HandwriteStroke(kStrokeKindSegment, from, to, position);
}

class HandwriteToolTest : public ::testing::Test {
protected:
    HandwriteToolTest() { m_tool->SetPen(m_pen.Get()); }

    // The name is checked before the downcast. The reference points into the outcome's element, so
    // callers keep the Outcome in a named variable for as long as they use it.
    const HandwriteElem& Handwriting(const Outcome& outcome)
    {
        EXPECT_TRUE(outcome.element);
        EXPECT_STREQ(outcome.element->GetName(), "handwrite");
        return static_cast<const HandwriteElem&>(*outcome.element);
    }

    RecorderSpy m_recorder;
    FakeCanvas m_canvas;
    // The line width 6 is the margin by which the dirty areas and bounds expected below are grown.
    RefPtr<FakePen> m_pen = MakeRef<FakePen>(6);
    RefPtr<HandwriteTool> m_tool = MakeRef<HandwriteTool>();
};

TEST_F(HandwriteToolTest, StrokeBecomesSegmentsEventsAndOneElement)
{
    Outcome out = Feed(*m_tool, m_canvas, Down(100, 100, 10));
    EXPECT_FALSE(out.element);
    EXPECT_EQ(m_pen->Calls().beginCount, 1);
    // A segment needs two points, so the press alone sends no event.
    EXPECT_TRUE(m_recorder.strokes.empty());

    FeedAll(*m_tool, m_canvas, {Drag(110, 100, 20), Drag(120, 105, 30)});
    out = Feed(*m_tool, m_canvas, Up(125, 105, 0));

    // The release's own point is not part of the stroke.
    const std::vector<HandwriteStroke> expected{
        Segment({100, 100, 10}, {110, 100, 20}, kStrokeFirst),
        Segment({110, 100, 20}, {120, 105, 30}, kStrokeMiddle),
        Segment({120, 105, 30}, {120, 105, 30}, kStrokeLast),
    };
    const HandwriteElem& element = Handwriting(out);
    EXPECT_TRUE(std::ranges::equal(element.Strokes(), expected));
    EXPECT_EQ(m_pen->Calls().segments, expected) << "the pen painted each segment at once";
    EXPECT_EQ(m_pen->Calls().endCount, 1);

    // One board event per segment; only the first carries the pen.
    ASSERT_EQ(m_recorder.strokes.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(m_recorder.strokes[i].segment, expected[i]);
        EXPECT_EQ(m_recorder.strokes[i].withPen, i == 0) << "event " << i;
    }
    // Each event carries the area of the recent points, grown by the line
    // width, as the dirty area the canvas gets.
    EXPECT_EQ(m_recorder.strokes[0].dirty, (RECT{94, 94, 116, 106}));
    // The release point does count for the repaint: right is 125 + 6 = 131, although no segment
    // reaches x 125.
    EXPECT_EQ(m_recorder.strokes[2].dirty, (RECT{94, 94, 131, 111}));
    EXPECT_EQ(out.dirty, (RECT{94, 94, 131, 111}));

    // The element has its own pen, an id and its bounds.
    ASSERT_TRUE(element.GetPen());
    EXPECT_NE(element.GetPen().Get(), m_pen.Get());
    EXPECT_NE(element.GetId(), 0u);
    RECT bounds{};
    element.GetBounds(&bounds);
    // The bounds come from the stored segments, so the right edge is 120 + 6 = 126, short of the
    // repaint's 131.
    EXPECT_EQ(bounds, (RECT{94, 94, 126, 111}));
    EXPECT_EQ(out.element->RefCount(), 1) << "only the caller holds it";
}

TEST_F(HandwriteToolTest, ClickWithoutMoveLeavesADot)
{
    Feed(*m_tool, m_canvas, Down(50, 60, 9));
    const Outcome dot = Feed(*m_tool, m_canvas, Up(50, 60, 0));
    const HandwriteElem& element = Handwriting(dot);
    // A release exactly on the press point puts the dot one pixel to the left, at x 49. The
    // pressure 9 is the press's, not the release's 0.
    const std::vector<HandwriteStroke> expected{
        Segment({49, 60, 9}, {49, 60, 9}, kStrokeFirst),
        Segment({49, 60, 9}, {49, 60, 9}, kStrokeLast),
    };
    EXPECT_TRUE(std::ranges::equal(element.Strokes(), expected));
    // Even a dot sends a first and a last event, so a receiver sees the stroke both open and
    // close.
    ASSERT_EQ(m_recorder.strokes.size(), 2u);
    EXPECT_TRUE(m_recorder.strokes[0].withPen);
    EXPECT_FALSE(m_recorder.strokes[1].withPen);

    // Released elsewhere: the dot stays at the press.
    Feed(*m_tool, m_canvas, Down(10, 10, 1));
    const Outcome released = Feed(*m_tool, m_canvas, Up(12, 10, 0));
    const HandwriteElem& moved = Handwriting(released);
    // Here the release differs from the press, so there is no shift and x stays 10.
    EXPECT_EQ(moved.Strokes().front(), Segment({10, 10, 1}, {10, 10, 1}, kStrokeFirst));
}

TEST_F(HandwriteToolTest, StrokeEndsOnCancelOrWhenTheButtonIsNoLongerHeld)
{
    struct Case {
        const char* what;
        ToolEvent end;
    };
    const Case cases[] = {
        {"pointer left the canvas", Cancel(30, 30)},
        {"move without the button", Hover(30, 30)},
        {"release", Up(30, 30)},
    };
    // One tool runs through the cases in turn, so an ending that left it mid-stroke would also
    // upset the next case.
    for (const Case& c : cases) {
        Feed(*m_tool, m_canvas, Down(0, 0));
        Feed(*m_tool, m_canvas, Drag(10, 10));
        Outcome out = Feed(*m_tool, m_canvas, c.end);
        ASSERT_TRUE(out.element) << c.what;
        // One segment from the drag and the closing one. The ending's own point (30, 30) adds no
        // segment in any of the three cases.
        EXPECT_EQ(static_cast<const HandwriteElem&>(*out.element).Strokes().size(), 2u) << c.what;
        // The tool is idle again: moves change nothing.
        out = Feed(*m_tool, m_canvas, Drag(40, 40));
        EXPECT_FALSE(out.element);
        // The drag reports the button as held, yet without a new press it starts no stroke and
        // asks for no repaint.
        EXPECT_EQ(out.dirty, (RECT{0, 0, 0, 0})) << c.what;
    }
}

TEST_F(HandwriteToolTest, ResetDropsTheStrokeInProgress)
{
    FeedAll(*m_tool, m_canvas, {Down(0, 0), Drag(5, 5), Drag(9, 9)});
    m_tool->Reset();
    EXPECT_EQ(m_pen->Calls().resetStrokeCount, 1);
    EXPECT_EQ(m_pen->Calls().endCount, 0) << "Reset does not end the pen's run";

    // The dropped segments do not come back with the next stroke.
    Feed(*m_tool, m_canvas, Down(100, 0));
    const Outcome out = FeedAll(*m_tool, m_canvas, {Drag(110, 0), Up(110, 0)});
    const HandwriteElem& next = Handwriting(out);
    // Two segments were dropped by Reset. Had they been kept, this stroke would count four.
    ASSERT_EQ(next.Strokes().size(), 2u);
    // The segment is marked as first again, so Reset also restarts the position within the stroke.
    EXPECT_EQ(next.Strokes().front(), Segment({100, 0, 0}, {110, 0, 0}, kStrokeFirst));
}

TEST_F(HandwriteToolTest, RepaintCoversTheLastEightPositions)
{
    Feed(*m_tool, m_canvas, Down(0, 0));
    Outcome out;
    // With the press this makes 13 positions, so the five oldest, x 0 to 40, have left the window.
    // If they still counted, the left edge would be -6.
    for (int32_t i = 1; i <= 12; ++i)
        out = Feed(*m_tool, m_canvas, Drag(10 * i, 0));
    // Positions 50 to 120, grown by the line width 6.
    EXPECT_EQ(out.dirty, (RECT{44, -6, 126, 6}));
}

TEST_F(HandwriteToolTest, PointerPenMakesNothing)
{
    RefPtr<FakePen> pointer = MakeRef<FakePen>(0, Ink::None);
    m_tool->SetPen(pointer.Get());
    for (const ToolEvent& event : {Down(0, 0), Drag(10, 10), Up(10, 10), Down(20, 20), Cancel(20, 20)}) {
        // The odd starting values show that the tool leaves the caller's rectangle alone, rather
        // than clearing it.
        RECT dirty{1, 2, 3, 4};
        EXPECT_FALSE(m_tool->OnMouse(&m_canvas, event, dirty));
        EXPECT_EQ(dirty, (RECT{1, 2, 3, 4}));
    }
    EXPECT_TRUE(m_recorder.strokes.empty());
    EXPECT_TRUE(pointer->Calls().segments.empty());
    EXPECT_EQ(pointer->Calls().beginCount, 0);
}

TEST_F(HandwriteToolTest, ChangingThePenEndsTheOldPensRun)
{
    m_tool->SetPen(m_pen.Get());
    EXPECT_EQ(m_pen->Calls().endCount, 0) << "the same pen again changes nothing";
    // Taken while the tool holds the pen, after setting the same pen twice. The drop by exactly
    // one below shows that the repeat added no second reference.
    const int32_t countBefore = m_pen->RefCount();

    RefPtr<FakePen> other = MakeRef<FakePen>(2);
    m_tool->SetPen(other.Get());
    EXPECT_EQ(m_pen->Calls().endCount, 1);
    EXPECT_EQ(m_pen->RefCount(), countBefore - 1) << "the old pen is released";
    // One reference is the test's own and one the tool's; a clone would leave this count at 1.
    EXPECT_EQ(other->RefCount(), 2) << "the tool keeps the canvas's pen itself";
}

}  // namespace
