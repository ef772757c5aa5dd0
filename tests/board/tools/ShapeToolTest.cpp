// The shape tools (line, rect, underline, circle, arc): the click-move-click
// protocol, the bands they invert, the areas they ask to repaint and the
// elements they make.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "board/elements/ArcElem.h"
#include "board/elements/CircleElem.h"
#include "board/elements/LineElem.h"
#include "board/elements/RectElem.h"
#include "board/elements/UnderlineElem.h"
#include "board/tools/ArcTool.h"
#include "board/tools/CircleTool.h"
#include "board/tools/LineTool.h"
#include "board/tools/RectTool.h"
#include "board/tools/UnderlineTool.h"
#include "tests/board/tools/ToolTestSupport.h"

using namespace tooltest;
using Calls = std::vector<std::string>;

namespace {

constexpr int32_t kLineWidth = 3;

struct ShapeToolCase {
    const char* name;
    std::function<RefPtr<IDrawTool>(IToolPainter&)> make;
    // Releases it takes to make its shape, the anchor's included.
    int releases;
};

void PrintTo(const ShapeToolCase& c, std::ostream* os)
{
    *os << c.name;
}

const ShapeToolCase kShapeTools[] = {
    {"line", [](IToolPainter& p) { return RefPtr<IDrawTool>(MakeRef<LineTool>(p)); }, 2},
    {"rect", [](IToolPainter& p) { return RefPtr<IDrawTool>(MakeRef<RectTool>(p)); }, 2},
    {"underline", [](IToolPainter& p) { return RefPtr<IDrawTool>(MakeRef<UnderlineTool>(p)); }, 2},
    {"circle", [](IToolPainter& p) { return RefPtr<IDrawTool>(MakeRef<CircleTool>(p)); }, 2},
    {"arc", [](IToolPainter& p) { return RefPtr<IDrawTool>(MakeRef<ArcTool>(p)); }, 3},
};

class EveryShapeTool : public ::testing::TestWithParam<ShapeToolCase> {
protected:
    void SetUp() override { m_tool = GetParam().make(m_painter); }

    SpyPainter m_painter;
    FakeCanvas m_canvas;
    RefPtr<IDrawTool> m_tool;
};

TEST_P(EveryShapeTool, IgnoresEverythingWithThePointerPen)
{
    RefPtr<FakePen> pointer = MakeRef<FakePen>(0, Ink::None);
    m_tool->SetPen(pointer.Get());
    const RECT untouched{1, 2, 3, 4};
    for (const ToolEvent& event :
         {Up(10, 10), Hover(40, 50), Down(40, 50), Up(40, 50), Up(60, 10), Cancel(0, 0)}) {
        RECT dirty = untouched;
        EXPECT_FALSE(m_tool->OnMouse(&m_canvas, event, dirty));
        EXPECT_EQ(dirty, untouched);
    }
    EXPECT_TRUE(m_painter.Take().empty());

    // Nothing was anchored meanwhile: with ink, the shape needs every release.
    RefPtr<FakePen> ink = MakeRef<FakePen>(kLineWidth);
    m_tool->SetPen(ink.Get());
    for (int i = 1; i < GetParam().releases; ++i) {
        FeedAll(*m_tool, m_canvas, {Hover(70 + 10 * i, 20 * i), Up(70 + 10 * i, 20 * i)});
    }
    EXPECT_FALSE(FeedAll(*m_tool, m_canvas, {Hover(5, 90)}).element);
    EXPECT_TRUE(Feed(*m_tool, m_canvas, Up(5, 90)).element);
}

TEST_P(EveryShapeTool, PressAloneFixesNothingAndEmptiesTheDirtyArea)
{
    RefPtr<FakePen> pen = MakeRef<FakePen>(kLineWidth);
    m_tool->SetPen(pen.Get());
    for (const ToolEvent& event : {Down(10, 10), Hover(30, 30), Drag(50, 50), Cancel(50, 50), Down(50, 50)}) {
        RECT dirty{1, 2, 3, 4};
        EXPECT_FALSE(m_tool->OnMouse(&m_canvas, event, dirty));
        EXPECT_EQ(dirty, (RECT{0, 0, 0, 0}));
    }
    EXPECT_TRUE(m_painter.Take().empty()) << "no band before the anchor";

    // The release anchors; a right-button cancel and Reset forget it, so the
    // next release anchors afresh instead of finishing a shape.
    RECT dirty{};
    EXPECT_FALSE(m_tool->OnMouse(&m_canvas, Up(50, 50), dirty));
    Feed(*m_tool, m_canvas, Cancel(60, 60));
    m_tool->Reset();
    for (int i = 1; i < GetParam().releases; ++i)
        EXPECT_FALSE(Feed(*m_tool, m_canvas, Up(80 + i, 90)).element);
    EXPECT_TRUE(FeedAll(*m_tool, m_canvas, {Hover(120, 95), Up(120, 95)}).element);
}

TEST_P(EveryShapeTool, BandsInvertedAwayBeforeTheShapeIsMade)
{
    // Every band the tool inverts is inverted a second time, whatever the
    // path: move, cancel, move, finish.
    RefPtr<FakePen> pen = MakeRef<FakePen>(kLineWidth);
    m_tool->SetPen(pen.Get());
    Feed(*m_tool, m_canvas, Up(100, 100));
    for (int i = 2; i < GetParam().releases; ++i)
        FeedAll(*m_tool, m_canvas, {Hover(130, 100), Up(130, 100)});
    FeedAll(*m_tool, m_canvas, {Hover(120, 80), Hover(90, 130), Cancel(0, 0), Hover(60, 70)});
    EXPECT_TRUE(Feed(*m_tool, m_canvas, Up(60, 70)).element);

    std::map<std::string, int> shown;
    for (const std::string& call : m_painter.Take())
        shown[call] ^= 1;
    for (const auto& [band, odd] : shown)
        EXPECT_EQ(odd, 0) << band << " left on the canvas";
}

INSTANTIATE_TEST_SUITE_P(Tools, EveryShapeTool, ::testing::ValuesIn(kShapeTools),
                         [](const auto& info) { return std::string(info.param.name); });

class ShapeToolTest : public ::testing::Test {
protected:
    SpyPainter m_painter;
    // Bands go to page coordinates plus this origin.
    FakeCanvas m_canvas{nullptr, POINT{1000, 2000}};
    RefPtr<FakePen> m_pen = MakeRef<FakePen>(kLineWidth);
};

TEST_F(ShapeToolTest, LineAnchorsAtTheReleaseAndFinishesOnTheNext)
{
    LineTool tool(m_painter);
    tool.SetPen(m_pen.Get());

    // Press, drag and release: only the release point counts.
    FeedAll(tool, m_canvas, {Down(5, 5, 10), Drag(8, 9, 50), Up(10, 20, 30)});
    EXPECT_TRUE(m_painter.Take().empty());

    Outcome moved = Feed(tool, m_canvas, Hover(40, 60, 70));
    EXPECT_EQ(moved.dirty, (RECT{10 - 3, 20 - 3, 40 + 3, 60 + 3}));
    moved = Feed(tool, m_canvas, Hover(30, 5, 20));
    // The old band's area joins the new one's.
    EXPECT_EQ(moved.dirty, (RECT{10 - 3, 5 - 3, 40 + 3, 60 + 3}));
    EXPECT_EQ(m_painter.Take(),
              (Calls{"line 1010,2020 1040,2060", "line 1010,2020 1040,2060", "line 1010,2020 1030,2005"}));

    Outcome done = Feed(tool, m_canvas, Up(35, 0, 0));
    EXPECT_EQ(m_painter.Take(), (Calls{"line 1010,2020 1030,2005"}));
    ASSERT_TRUE(done.element);
    const auto& line = static_cast<const LineElem&>(*done.element);
    // The anchor keeps the highest pressure before it; the end the highest
    // after it.
    EXPECT_EQ(line.Start(), (BoardPoint{10, 20, 50}));
    EXPECT_EQ(line.End(), (BoardPoint{35, 0, 70}));
    EXPECT_EQ(line.GetPen()->GetLineWidth(), kLineWidth);
    EXPECT_NE(line.GetPen().Get(), m_pen.Get()) << "the element owns a clone";
    // It drew itself once, there and back.
    EXPECT_EQ(m_pen->Calls().segments.size(), 6u);
    EXPECT_EQ(m_pen->Calls().beginCount, 1);
}

TEST_F(ShapeToolTest, StraightBandsKeepTheirAreaWhenTheyHaveNone)
{
    // A horizontal band spans no area: its line must still be repainted when
    // it moves along itself and when the line is finished.
    LineTool tool(m_painter);
    tool.SetPen(m_pen.Get());
    Feed(tool, m_canvas, Up(10, 20));
    Feed(tool, m_canvas, Hover(50, 20));
    EXPECT_EQ(Feed(tool, m_canvas, Hover(60, 20)).dirty, (RECT{7, 17, 63, 23}));
    EXPECT_EQ(Feed(tool, m_canvas, Up(30, 20)).dirty, (RECT{7, 17, 63, 23}));

    RectTool rect(m_painter);
    rect.SetPen(m_pen.Get());
    Feed(rect, m_canvas, Up(10, 10));
    Feed(rect, m_canvas, Hover(10, 40));
    EXPECT_EQ(Feed(rect, m_canvas, Hover(10, 50)).dirty, (RECT{7, 7, 13, 53}));
}

TEST_F(ShapeToolTest, SecondReleaseOnTheAnchorStillMakesTheShape)
{
    LineTool line(m_painter);
    line.SetPen(m_pen.Get());
    Outcome done = FeedAll(line, m_canvas, {Up(7, 7), Up(7, 7)});
    ASSERT_TRUE(done.element);
    EXPECT_EQ(static_cast<const LineElem&>(*done.element).End(), (BoardPoint{7, 7, 0}));

    CircleTool circle(m_painter);
    circle.SetPen(m_pen.Get());
    done = FeedAll(circle, m_canvas, {Up(7, 7), Up(7, 7)});
    ASSERT_TRUE(done.element);
    EXPECT_EQ(static_cast<const CircleElem&>(*done.element).Radius(), 0);
}

TEST_F(ShapeToolTest, RectBandAndCorners)
{
    RectTool tool(m_painter);
    tool.SetPen(m_pen.Get());
    FeedAll(tool, m_canvas, {Hover(20, 30, 3), Up(20, 30, 0), Hover(10, 10, 6)});
    Outcome done = Feed(tool, m_canvas, Up(10, 10, 2));
    EXPECT_EQ(m_painter.Take(), (Calls{"rect 1020 2030 1010 2010", "rect 1020 2030 1010 2010"}));
    ASSERT_TRUE(done.element);
    const auto& rect = static_cast<const RectElem&>(*done.element);
    EXPECT_EQ(rect.Corner(0), (BoardPoint{20, 30, 3}));
    EXPECT_EQ(rect.Corner(1), (BoardPoint{20, 10, 4}));
    EXPECT_EQ(rect.Corner(2), (BoardPoint{10, 10, 6}));
    EXPECT_EQ(rect.Corner(3), (BoardPoint{10, 30, 4}));
}

TEST_F(ShapeToolTest, UnderlineStaysOnTheAnchorRow)
{
    UnderlineTool tool(m_painter);
    tool.SetPen(m_pen.Get());
    Feed(tool, m_canvas, Up(100, 50, 0));

    Outcome moved = Feed(tool, m_canvas, Hover(40, 80, 9));
    // (anchor x, anchor y - 1) to (event x, anchor y + 2), grown by
    // (w, 2w + 4) for the wave.
    EXPECT_EQ(moved.dirty, (RECT{40 - 3, 49 - 10, 100 + 3, 52 + 10}));
    moved = Feed(tool, m_canvas, Hover(150, 10, 0));
    EXPECT_EQ(moved.dirty, (RECT{40 - 3, 49 - 10, 150 + 3, 52 + 10}));
    EXPECT_EQ(m_painter.Take(),
              (Calls{"line 1100,2050 1040,2050", "line 1100,2050 1040,2050", "line 1100,2050 1150,2050"}));

    Outcome done = Feed(tool, m_canvas, Up(160, 0, 0));
    ASSERT_TRUE(done.element);
    const auto& underline = static_cast<const UnderlineElem&>(*done.element);
    EXPECT_EQ(underline.Start(), (BoardPoint{100, 50, 0}));
    EXPECT_EQ(underline.End(), (BoardPoint{160, 50, 9}));
}

TEST_F(ShapeToolTest, ResetForgetsThePressureExceptInTheUnderlineTool)
{
    // Pressure 90 is seen before a Reset; whether the next anchor still
    // carries it depends on the tool.
    auto anchorPressureAfterReset = [&](IDrawTool& tool) {
        tool.SetPen(m_pen.Get());
        Feed(tool, m_canvas, Hover(1, 1, 90));
        tool.Reset();
        FeedAll(tool, m_canvas, {Up(10, 10, 5), Up(30, 30, 5)});
        return m_pen->Calls().segments.front().from.pressure;
    };
    LineTool line(m_painter);
    EXPECT_EQ(anchorPressureAfterReset(line), 5);
    m_pen->Calls().segments.clear();
    UnderlineTool underline(m_painter);
    EXPECT_EQ(anchorPressureAfterReset(underline), 90);
}

TEST_F(ShapeToolTest, CircleRadiusFollowsThePointer)
{
    CircleTool tool(m_painter);
    tool.SetPen(m_pen.Get());
    FeedAll(tool, m_canvas, {Hover(50, 50, 40), Up(50, 50, 10)});

    Outcome moved = Feed(tool, m_canvas, Hover(53, 54, 200));
    EXPECT_EQ(moved.dirty, (RECT{50 - 5 - 3, 50 - 5 - 3, 50 + 5 + 3, 50 + 5 + 3}));
    moved = Feed(tool, m_canvas, Hover(50, 52, 0));
    EXPECT_EQ(moved.dirty, (RECT{50 - 5 - 3, 50 - 5 - 3, 50 + 5 + 3, 50 + 5 + 3}))
        << "the old band's area stays";
    Feed(tool, m_canvas, Cancel(0, 0));
    EXPECT_EQ(m_painter.Take(), (Calls{"circle 1050 2050 r5", "circle 1050 2050 r5", "circle 1050 2050 r2",
                                       "circle 1050 2050 r2"}));

    // After a cancel the band is gone: the release inverts nothing.
    Outcome done = Feed(tool, m_canvas, Up(50, 60, 255));
    EXPECT_TRUE(m_painter.Take().empty());
    ASSERT_TRUE(done.element);
    const auto& circle = static_cast<const CircleElem&>(*done.element);
    // Pressure counts only until the centre is fixed.
    EXPECT_EQ(circle.Centre(), (BoardPoint{50, 50, 40}));
    EXPECT_EQ(circle.Radius(), 10);
}

TEST_F(ShapeToolTest, ArcTakesRadiusStartAndEndFromThreeReleases)
{
    ArcTool tool(m_painter);
    tool.SetPen(m_pen.Get());
    Feed(tool, m_canvas, Up(100, 100, 7));
    FeedAll(tool, m_canvas, {Hover(130, 100), Hover(100, 80)});
    // The release fixes the start angle where it happens, but the radius is
    // the last move's: 20, not 50.
    Feed(tool, m_canvas, Up(100, 50));
    EXPECT_EQ(m_painter.Take(), (Calls{"circle 1100 2100 r30", "circle 1100 2100 r30", "circle 1100 2100 r20",
                                       "circle 1100 2100 r20"}));

    // Choosing the end: the band is the arc on the chosen circle; the
    // repaint covers that circle even with the pointer near the centre.
    Outcome moved = Feed(tool, m_canvas, Hover(99, 100));
    EXPECT_EQ(moved.dirty, (RECT{100 - 23, 100 - 23, 100 + 23, 100 + 23}));
    // A press and a cancel leave the band where it is.
    Feed(tool, m_canvas, Down(99, 100));
    Feed(tool, m_canvas, Cancel(99, 100));
    Feed(tool, m_canvas, Hover(100, 140));
    EXPECT_EQ(m_painter.Take(),
              (Calls{"arc 1100 2100 r20 90..180", "arc 1100 2100 r20 90..180", "arc 1100 2100 r20 90..270"}));

    // The end angle is the last move's, not the release's.
    Outcome done = Feed(tool, m_canvas, Up(140, 100));
    EXPECT_EQ(m_painter.Take(), (Calls{"arc 1100 2100 r20 90..270"}));
    ASSERT_TRUE(done.element);
    const auto& arc = static_cast<const ArcElem&>(*done.element);
    EXPECT_EQ(arc.Centre(), (BoardPoint{100, 100, 7}));
    EXPECT_EQ(arc.Radius(), 20);
    EXPECT_FLOAT_EQ(arc.StartDegrees(), 90.0f);
    EXPECT_FLOAT_EQ(arc.EndDegrees(), 270.0f);
}

TEST_F(ShapeToolTest, ArcRadiusChosenWithoutAMoveIsThePreviousArcs)
{
    ArcTool tool(m_painter);
    tool.SetPen(m_pen.Get());
    // A new tool has radius 0.
    Outcome first = FeedAll(tool, m_canvas, {Up(10, 10), Up(20, 10), Hover(10, 0), Up(10, 0)});
    ASSERT_TRUE(first.element);
    EXPECT_EQ(static_cast<const ArcElem&>(*first.element).Radius(), 0);

    Outcome second =
        FeedAll(tool, m_canvas, {Up(50, 50), Hover(50, 85), Up(50, 85), Hover(15, 50), Up(15, 50)});
    ASSERT_TRUE(second.element);
    EXPECT_EQ(static_cast<const ArcElem&>(*second.element).Radius(), 35);

    // A Reset between arcs keeps the radius too.
    tool.Reset();
    Outcome third = FeedAll(tool, m_canvas, {Up(200, 200), Up(210, 200), Hover(200, 190), Up(200, 190)});
    ASSERT_TRUE(third.element);
    EXPECT_EQ(static_cast<const ArcElem&>(*third.element).Radius(), 35);
    EXPECT_FLOAT_EQ(static_cast<const ArcElem&>(*third.element).StartDegrees(), 360.0f);
}

}  // namespace
