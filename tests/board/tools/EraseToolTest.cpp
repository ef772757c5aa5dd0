// The eraser: the rectangle two releases span, what it removes from the
// canvas's page, the band it shows and the area it asks to repaint.
#include <gtest/gtest.h>

#include "board/tools/EraseTool.h"
#include "tests/board/model/ModelTestSupport.h"
#include "tests/board/tools/ToolTestSupport.h"

using namespace tooltest;
using Calls = std::vector<std::string>;

namespace {

// Tests the eraser from its arithmetic up to its effect on a page. The first test calls
// EraseRegion directly; the others feed synthetic events to one EraseTool, where one release
// anchors, moves show a band and the next release erases. The fixture joins a real page, a fake
// canvas and a spy painter, so a test can compare the page's contents, the painter's log and the
// returned dirty area. Painter calls are read in order, because a band is hidden by inverting the
// same rectangle a second time.
struct RegionCase {
    BoardPoint a;
    BoardPoint b;
    HitRegion expected;
};

TEST(EraseRegionTest, HalvesTruncateTowardZero)
{
    // Centre is (a + b) / 2 and half size |a - b| / 2, both cut toward zero: -5 and 0 give centre
    // -2 and half width 2. The last row would overflow 32-bit sums and differences: its y values
    // add up to -1, so the centre is 0, and lie 4294967295 apart, so the half height is INT32_MAX.
    const RegionCase cases[] = {
        {{0, 0}, {5, 5}, {2, 2, 2, 2}},
        {{5, 5}, {0, 0}, {2, 2, 2, 2}},
        {{10, 10}, {10, 10}, {10, 10, 0, 0}},
        {{-5, -7}, {0, 0}, {-2, -3, 2, 3}},
        {{INT32_MAX, INT32_MIN}, {INT32_MAX - 2, INT32_MAX}, {INT32_MAX - 1, 0, 1, INT32_MAX}},
    };
    for (const RegionCase& c : cases) {
        const HitRegion r = EraseRegion(c.a, c.b);
        EXPECT_EQ(
            (std::vector<int32_t>{r.cx, r.cy, r.halfWidth, r.halfHeight}),
            (std::vector<int32_t>{c.expected.cx, c.expected.cy, c.expected.halfWidth, c.expected.halfHeight}))
            << "(" << c.a.x << ", " << c.a.y << ") to (" << c.b.x << ", " << c.b.y << ")";
    }
}

class EraseToolTest : public ::testing::Test {
protected:
    EraseToolTest()
    {
        // The canvas reports an origin; the eraser's band ignores it.
        m_canvas = std::make_unique<FakeCanvas>(m_page, POINT{1000, 2000});
        m_tool.SetPen(m_pointer.Get());
    }

    // Hands the same element back, so a test can later compare its identity or id with what the
    // page still holds.
    RefPtr<IDrawElem> Add(RefPtr<IDrawElem> element)
    {
        m_page->AddElement(element);
        return element;
    }
    size_t ElementCount() const { return m_page->Elements().Elements().size(); }

    RecorderSpy m_recorder;
    SpyPainter m_painter;
    RefPtr<BoardPage> m_page = MakeRef<BoardPage>();
    std::unique_ptr<FakeCanvas> m_canvas;
    // Takes m_painter in its initialiser, so m_painter must stay declared above it.
    EraseTool m_tool{m_painter};
    // The eraser works whatever pen the canvas holds, even one without ink.
    RefPtr<FakePen> m_pointer = MakeRef<FakePen>(0, Ink::None);
};

TEST_F(EraseToolTest, SecondReleaseRemovesWhatTheRectangleTouches)
{
    // The rectangle will run from (10, 10) to (50, 50). This line lies wholly inside it, the next
    // one crosses it at y 45 with both ends outside, and the third starts beyond it.
    RefPtr<IDrawElem> inside = Add(modeltest::Line({20, 20, 0}, {30, 30, 0}));
    RefPtr<IDrawElem> crossing = Add(modeltest::Line({0, 45, 0}, {200, 45, 0}));
    RefPtr<IDrawElem> outside = Add(modeltest::Line({100, 100, 0}, {120, 120, 0}));

    // Press, drag and release only anchor, at the release point.
    for (const ToolEvent& event : {Down(0, 0), Drag(5, 5), Up(10, 10)}) {
        RECT dirty{};
        EXPECT_FALSE(m_tool.OnMouse(m_canvas.get(), event, dirty));
        EXPECT_EQ(dirty, (RECT{0, 0, 0, 0}));
    }
    EXPECT_EQ(ElementCount(), 3u);

    Outcome moved = Feed(m_tool, *m_canvas, Hover(60, 40));
    // The band from the anchor (10, 10) to (60, 40), grown by one pixel on each side.
    EXPECT_EQ(moved.dirty, (RECT{9, 9, 61, 41}));
    moved = Feed(m_tool, *m_canvas, Hover(50, 50));
    // The old band must be repainted along with the new one: {9, 9, 61, 41} joined with {9, 9, 51,
    // 51} gives {9, 9, 61, 51}.
    EXPECT_EQ(moved.dirty, (RECT{9, 9, 61, 51}));
    // The middle call repeats the first and so inverts the old band away before the new one is
    // shown.
    EXPECT_EQ(m_painter.Take(), (Calls{"rect 10 10 60 40", "rect 10 10 60 40", "rect 10 10 50 50"}));

    Outcome done = Feed(m_tool, *m_canvas, Up(50, 50));
    EXPECT_FALSE(done.element);
    ASSERT_EQ(ElementCount(), 1u);
    EXPECT_EQ(m_page->Elements().Elements().front(), outside);
    ASSERT_EQ(m_recorder.removed.size(), 1u);
    // Both ids arrive in one removal, in the order the elements were added to the page.
    EXPECT_EQ(m_recorder.removed[0], (std::vector<uint32_t>{inside->GetId(), crossing->GetId()}));

    // The removed elements' area is redrawn and joins the repaint.
    RECT covered = UnionElementBounds({inside, crossing});
    // The band has to go before the redraw. Inverting it afterwards would leave its outline on the
    // freshly drawn pixels.
    EXPECT_EQ(m_painter.Take(),
              (Calls{"rect 10 10 50 50",
                     "redraw " + std::to_string(covered.left) + " " + std::to_string(covered.top) + " " +
                         std::to_string(covered.right) + " " + std::to_string(covered.bottom)}));
    RECT expected{};
    board::UnionRect(expected, RECT{9, 9, 51, 51}, covered);
    EXPECT_EQ(done.dirty, expected);

    // One undo brings both back.
    RECT changed{};
    m_page->Undo(&changed);
    EXPECT_EQ(ElementCount(), 3u);
}

TEST_F(EraseToolTest, ClickOnTheAnchorErasesAPointNotAnArea)
{
    RefPtr<IDrawElem> line = Add(modeltest::Line({0, 0, 0}, {20, 20, 0}));
    RefPtr<IDrawElem> rect = Add(modeltest::Rect({0, 0, 0}, {20, 20, 0}));
    // Two releases on one point give a region with half sizes 0. No move comes between them, so no
    // band is shown either.
    FeedAll(m_tool, *m_canvas, {Up(10, 10), Up(10, 10)});
    // The line passes through (10, 10); the rectangle needs an overlap with
    // width and height.
    ASSERT_EQ(ElementCount(), 1u);
    EXPECT_EQ(m_page->Elements().Elements().front(), rect);
}

TEST_F(EraseToolTest, CircleHitOnlyByItsInsideIsRemoved)
{
    Add(modeltest::Circle({100, 100, 0}, {100, 160, 0}));
    // The square from (95, 95) to (105, 105) stays within about 7 pixels of the centre, while the
    // second point given for the circle is 60 away. A test against the outline alone would miss
    // it.
    FeedAll(m_tool, *m_canvas, {Up(95, 95), Hover(105, 105), Up(105, 105)});
    EXPECT_EQ(ElementCount(), 0u);
}

TEST_F(EraseToolTest, NothingHitRedrawsNothing)
{
    Add(modeltest::Line({100, 100, 0}, {120, 120, 0}));
    Outcome done = FeedAll(m_tool, *m_canvas, {Up(0, 0), Hover(5, 5), Up(5, 5)});
    EXPECT_EQ(done.dirty, (RECT{-1, -1, 6, 6})) << "the band's area only";
    // Shown once and hidden once, with no redraw entry after it.
    EXPECT_EQ(m_painter.Take(), (Calls{"rect 0 0 5 5", "rect 0 0 5 5"}));
    EXPECT_EQ(ElementCount(), 1u);
    // The page still records the (empty) step and tells the recorder.
    ASSERT_EQ(m_recorder.removed.size(), 1u);
    EXPECT_TRUE(m_recorder.removed[0].empty());
}

TEST_F(EraseToolTest, WithoutAPageOnlyTheBandGoes)
{
    // Built without a page, so the second release has nothing to search but must still hide its
    // band.
    FakeCanvas pageless;
    Outcome done = FeedAll(m_tool, pageless, {Up(0, 0), Hover(0, 40), Hover(0, 50), Up(0, 50)});
    // The band runs straight down from (0, 0), so its width is 0. Growing it by one pixel gives -1
    // to 1, and the two bands together reach down to 51.
    EXPECT_EQ(done.dirty, (RECT{-1, -1, 1, 51})) << "a band without width is still repainted";
    EXPECT_EQ(m_painter.Take(), (Calls{"rect 0 0 0 40", "rect 0 0 0 40", "rect 0 0 0 50", "rect 0 0 0 50"}));
    // Unlike an erase that hits nothing on a real page, no empty removal is reported here.
    EXPECT_TRUE(m_recorder.removed.empty());
}

TEST_F(EraseToolTest, CancelHidesTheBandAndResetForgetsTheAnchor)
{
    Add(modeltest::Line({0, 0, 0}, {20, 20, 0}));
    FeedAll(m_tool, *m_canvas, {Up(0, 0), Hover(30, 30), Cancel(30, 30)});
    EXPECT_EQ(m_painter.Take(), (Calls{"rect 0 0 30 30", "rect 0 0 30 30"}));
    m_tool.Reset();
    // The next release anchors again, far from the line.
    FeedAll(m_tool, *m_canvas, {Up(100, 100), Up(110, 110)});
    // Had the anchor at (0, 0) survived, the release at (100, 100) would have spanned the line and
    // removed it.
    EXPECT_EQ(ElementCount(), 1u);
    EXPECT_TRUE(m_painter.Take().empty()) << "nothing was shown or removed";
}

}  // namespace
