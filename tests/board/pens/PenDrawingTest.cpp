// The pens drawing on real device contexts under Wine: the line pool, the
// line pens through Penstroke.dll and their colour rules per canvas, Window
// mode's coverage through the pixel redirect, the magic pen's stamps and
// stamp cache, and the GDI+ pencil.
#include <gtest/gtest.h>
#include <windows.h>
#include <gdiplus.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "board/canvas/IDrawCanvas.h"
#include "board/model/BoardPage.h"
#include "board/pens/BrushPen.h"
#include "board/pens/CLinePool.h"
#include "board/pens/DrawPenRegistry.h"
#include "board/pens/MagicPen.h"
#include "board/pens/MagicStamp.h"
#include "board/pens/PencilPen.h"
#include "board/pens/SpeedPen.h"
#include "board/pens/StampCache.h"
#include "linedraw/CPenstroke.h"
#include "linedraw/core/LineStroker.h"
#include "platform/hook/PixelHooks.h"
#include "tests/board/canvas/StubCanvas.h"
#include "tests/linedraw/DibTarget.h"
#include "tests/support/TestOutput.h"

using tamo::test::DibTarget;

namespace {

constexpr int kSide = 96;
constexpr COLORREF kBlue = RGB(20, 40, 200);

// A canvas over a DIB: a name, an origin, and the blend colours it was given
// (passed on to the pixel redirect, as the annotation layer does).
class TestCanvas : public boardtest::StubCanvas {
public:
    TestCanvas(const char* name, HDC dc, POINT origin = {0, 0}) : StubCanvas(dc, origin, name) {}
    void SetBlendColor(COLORREF colour) override
    {
        m_blendColours.push_back(colour);
        tamo::hook::SetPixelBlendColor(colour);
    }

    std::vector<COLORREF> m_blendColours;
};

HandwriteStroke Segment(int x0, int y0, int x1, int y1, int32_t position, int32_t pressure = 255)
{
    return HandwriteStroke(kStrokeKindSegment, {x0, y0, pressure}, {x1, y1, pressure}, position);
}

// A wavy stroke across the middle of the surface.
std::vector<HandwriteStroke> Wave(int top = 48)
{
    const int points[][2] = {{10, top},     {22, top - 8}, {34, top + 6}, {46, top - 10},
                             {58, top + 8}, {70, top - 4}, {82, top + 2}};
    std::vector<HandwriteStroke> stroke;
    for (int i = 0; i + 1 < 7; ++i)
        stroke.push_back(Segment(points[i][0], points[i][1], points[i + 1][0], points[i + 1][1],
                                 i == 0 ? kStrokeFirst : kStrokeMiddle));
    stroke.push_back(Segment(82, top + 2, 82, top + 2, kStrokeLast));
    return stroke;
}

void DrawStroke(IDrawPen& pen, IDrawCanvas& canvas, const std::vector<HandwriteStroke>& stroke)
{
    pen.BeginDraw();
    for (const HandwriteStroke& s : stroke)
        pen.DrawSegment(&canvas, s);
    pen.EndDraw();
}

struct Box {
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    bool Empty() const { return left > right; }
};

Box PaintedBox(const DibTarget& target, int width, int height, uint32_t background)
{
    GdiFlush();
    Box box;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (target.Colour(x, y) != background) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
        }
    }
    return box;
}

class GdiplusSession {
public:
    GdiplusSession()
    {
        Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&m_token, &input, nullptr);
    }
    ~GdiplusSession() { Gdiplus::GdiplusShutdown(m_token); }

private:
    ULONG_PTR m_token = 0;
};

}  // namespace

TEST(LinePool, LendsEachLineObjectOnceAndNeverGrows)
{
    std::vector<CPenstroke*> taken;
    for (size_t i = 0; i < CLinePool::kLineObjectCount; ++i) {
        CPenstroke* line = CLinePool::Take();
        ASSERT_NE(line, nullptr) << i;
        taken.push_back(line);
    }
    EXPECT_EQ(taken.front(), CLinePool::LineObjects());
    EXPECT_EQ(CLinePool::Take(), nullptr);

    // A pen that begins now gets nothing and draws nothing.
    DibTarget target(kSide, kSide);
    PatBlt(target.Dc(), 0, 0, kSide, kSide, BLACKNESS);
    TestCanvas canvas("boardcanvas", target.Dc());
    BrushPen pen;
    pen.BeginDraw();
    EXPECT_FALSE(pen.HoldsLine());
    for (const HandwriteStroke& s : Wave())
        pen.DrawSegment(&canvas, s);
    EXPECT_TRUE(PaintedBox(target, kSide, kSide, 0).Empty());

    // What is given back is the next one taken; pointers from elsewhere and
    // a second give of the same object are ignored.
    CPenstroke stranger;
    CLinePool::Give(&stranger);
    CLinePool::Give(taken[7]);
    CLinePool::Give(taken[7]);
    pen.BeginDraw();
    EXPECT_TRUE(pen.HoldsLine());
    EXPECT_EQ(CLinePool::Take(), nullptr);
    pen.EndDraw();
    EXPECT_EQ(CLinePool::Take(), taken[7]);
    for (CPenstroke* line : taken)
        CLinePool::Give(line);
}

// Which colour each pen paints on which canvas, and which blend colour the
// canvas is told.
TEST(PenDrawing, InkAndBlendColourPerCanvas)
{
    struct Case {
        const char* pen;
        const char* canvas;
        COLORREF ink;  // painted at the stroke's start; black when none
        std::vector<COLORREF> blend;
    };
    const COLORREF white = RGB(255, 255, 255);
    const Case cases[] = {
        {"brushpen", "boardcanvas", kBlue, {kBlue}},
        {"brushpen", "windowcanvas", white, {kBlue}},
        {"brushpen", "replaycanvas", white, {kBlue}},
        {"brushpen", "replaycanvas_b", kBlue, {kBlue}},
        {"speedpen", "boardcanvas", kBlue, {}},
        {"speedpen", "windowcanvas", white, {kBlue}},
        {"pointer", "boardcanvas", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pen) + " on " + c.canvas);
        DibTarget target(kSide, kSide);
        PatBlt(target.Dc(), 0, 0, kSide, kSide, BLACKNESS);
        TestCanvas canvas(c.canvas, target.Dc(), {4, 6});
        RefPtr<IDrawPen> pen = DrawPenRegistry::Instance().CreatePen(c.pen);
        ASSERT_TRUE(pen);
        pen->SetColor(kBlue);
        pen->SetWidth(10);
        DrawStroke(*pen, canvas, Wave());
        GdiFlush();
        // The stroke's first dot lies at its first point, moved by the
        // origin; the speed pen's first dot is thin but takes the ink.
        const COLORREF painted = target.Colour(10 + 4, 48 + 6);
        const auto close = [](COLORREF a, COLORREF b) {
            for (int shift = 0; shift < 24; shift += 8)
                if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) >
                    2)
                    return false;
            return true;
        };
        EXPECT_TRUE(close(painted, c.ink)) << std::hex << painted;
        if (c.blend.empty()) {
            EXPECT_TRUE(canvas.m_blendColours.empty());
        } else {
            ASSERT_FALSE(canvas.m_blendColours.empty());
            for (COLORREF colour : canvas.m_blendColours)
                EXPECT_EQ(colour, kBlue);
        }
    }
}

TEST(PenDrawing, LinePenInkStartsAtTheStrokesFirstPoint)
{
    // A first segment 40 pixels long, as when the press and the first move
    // come far apart: the ink covers it from the press point on.
    for (const char* name : {"brushpen", "speedpen"}) {
        SCOPED_TRACE(name);
        DibTarget target(kSide, kSide);
        PatBlt(target.Dc(), 0, 0, kSide, kSide, BLACKNESS);
        TestCanvas canvas("boardcanvas", target.Dc());
        RefPtr<IDrawPen> pen = DrawPenRegistry::Instance().CreatePen(name);
        ASSERT_TRUE(pen);
        pen->SetColor(kBlue);
        pen->SetWidth(5);
        DrawStroke(*pen, canvas,
                   {Segment(10, 40, 50, 40, kStrokeFirst), Segment(50, 40, 60, 40, kStrokeMiddle),
                    Segment(60, 40, 70, 40, kStrokeMiddle), Segment(70, 40, 70, 40, kStrokeLast)});
        const Box box = PaintedBox(target, kSide, kSide, 0);
        ASSERT_FALSE(box.Empty());
        EXPECT_LE(box.left, 11);
        for (int x = 12; x < 70; x += 4)
            EXPECT_NE(target.Colour(x, 40), 0u) << "no ink at " << x;
    }
}

TEST(PenDrawing, LinePenStrokeIsTheSameWhateverItsLineObjectDrewBefore)
{
    // Line objects are pooled and lent again: a stroke redrawn after other
    // strokes (a repaint, the replay, a printout) must give the same pixels.
    const std::vector<HandwriteStroke> stroke = {Segment(40, 40, 60, 55, kStrokeFirst),
                                                 Segment(60, 55, 85, 45, kStrokeMiddle),
                                                 Segment(85, 45, 90, 80, kStrokeLast)};
    // Drawn before it: a stroke far up to the left, then the stroke itself,
    // which leaves the line object turned back to where the stroke begins.
    const std::vector<std::vector<HandwriteStroke>> before = {
        {Segment(20, 2, 5, 5, kStrokeFirst), Segment(5, 5, 2, 20, kStrokeMiddle),
         Segment(2, 20, 2, 30, kStrokeLast)},
        stroke};
    for (const char* name : {"brushpen", "speedpen"}) {
        SCOPED_TRACE(name);
        RefPtr<IDrawPen> pen = DrawPenRegistry::Instance().CreatePen(name);
        ASSERT_TRUE(pen);
        pen->SetColor(kBlue);
        pen->SetWidth(10);
        std::vector<uint32_t> first;
        for (std::size_t i = 0; i < before.size(); ++i) {
            DibTarget scratch(kSide, kSide);
            TestCanvas scratchCanvas("boardcanvas", scratch.Dc());
            DrawStroke(*pen, scratchCanvas, before[i]);
            DibTarget target(kSide, kSide);
            PatBlt(target.Dc(), 0, 0, kSide, kSide, WHITENESS);
            TestCanvas canvas("boardcanvas", target.Dc());
            DrawStroke(*pen, canvas, stroke);
            const std::vector<uint32_t> colours = target.Colours();
            if (i == 0) {
                first = colours;
                continue;
            }
            int differing = 0;
            for (std::size_t p = 0; p < colours.size(); ++p)
                differing += colours[p] != first[p];
            EXPECT_EQ(differing, 0) << "after stroke " << i;
        }
    }
}

namespace {

// A surface that reads black everywhere and keeps the largest red written:
// the coverage the redirect in Window mode should turn into alpha.
class CoverageSurface : public linedraw::IPixelSurface {
public:
    CoverageSurface(int width, int height) : m_width(width), m_height(height), m_coverage(width * height, 0)
    {}
    uint32_t GetPixel(int x, int y) override { return Holds(x, y) ? 0 : linedraw::kNoPixel; }
    void SetPixel(int x, int y, uint32_t colour) override
    {
        if (Holds(x, y))
            m_coverage[y * m_width + x] = std::max(m_coverage[y * m_width + x], colour & 0xFF);
    }
    void FillBlock(int, int, int, uint32_t) override {}
    uint32_t At(int x, int y) const { return m_coverage[y * m_width + x]; }

private:
    bool Holds(int x, int y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }
    int m_width, m_height;
    std::vector<uint32_t> m_coverage;
};

}  // namespace

TEST(PenDrawing, WindowModeBrushAlphaIsCoverage)
{
    DibTarget target(kSide, kSide);
    PatBlt(target.Dc(), 0, 0, kSide, kSide, BLACKNESS);
    std::vector<uint32_t> buffer(kSide * kSide, 0);
    tamo::hook::InstallPixelHooks();
    const SIZE size{kSide, kSide};
    tamo::hook::SetPixelTarget(target.Dc(), &size, reinterpret_cast<DWORD*>(buffer.data()));
    tamo::hook::SetPixelWindowMode();

    // The line object the pen will borrow starts from a new one's state, as
    // the reference below does.
    CPenstroke* next = CLinePool::Take();
    ASSERT_NE(next, nullptr);
    *next = CPenstroke();
    CLinePool::Give(next);

    TestCanvas canvas("windowcanvas", target.Dc());
    BrushPen pen;
    pen.SetColor(kBlue);
    pen.SetWidth(10);
    const std::vector<HandwriteStroke> stroke = Wave();
    DrawStroke(pen, canvas, stroke);

    tamo::hook::ClearPixelTarget(target.Dc());
    tamo::hook::ClearPixelWindowMode();
    tamo::hook::RemovePixelHooks();

    // The same stroke through the stroke core, as the pen hands it over.
    CoverageSurface expected(kSide, kSide);
    linedraw::LineStroker line;
    BrushPen widths;
    widths.SetWidth(10);
    for (const HandwriteStroke& s : stroke) {
        const int endX = s.position == kStrokeLast ? s.to.x + 1 : s.to.x;
        const int width = widths.NextLineWidth(s, 255);
        int32_t position = s.position;
        // The stroke starts at its first point, then goes on as usual.
        if (position == kStrokeFirst) {
            line.LineBezier(expected, s.from.x, s.from.y, s.from.x, s.from.y, width, 0xFFFFFF, kStrokeFirst,
                            255, 1.0f);
            position = kStrokeMiddle;
        }
        line.LineBezier(expected, s.from.x, s.from.y, endX, s.to.y, width, 0xFFFFFF, position, 255, 1.0f);
    }
    int covered = 0;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const uint32_t pixel = buffer[(kSide - 1 - y) * kSide + x];  // bottom-up
            ASSERT_EQ(pixel >> 24, expected.At(x, y)) << x << "," << y;
            if (expected.At(x, y) != 0) {
                ++covered;
                // Fully covered pixels take the blend colour itself.
                if (expected.At(x, y) == 0xFE) {
                    EXPECT_NEAR(static_cast<int>((pixel >> 16) & 0xFF), GetRValue(kBlue), 1);
                    EXPECT_NEAR(static_cast<int>(pixel & 0xFF), GetBValue(kBlue), 1);
                }
            }
        }
    }
    EXPECT_GT(covered, 200);
    EXPECT_TRUE(PaintedBox(target, kSide, kSide, 0).Empty()) << "the device context itself is not painted";
}

TEST(MagicPenDrawing, OneStampCarriesTheNibsOpacities)
{
    DibTarget target(32, 32);
    PatBlt(target.Dc(), 0, 0, 32, 32, BLACKNESS);
    TestCanvas canvas("boardcanvas", target.Dc(), {10, 10});
    MagicPen pen;
    pen.SetColor(RGB(255, 255, 255));
    DrawStroke(pen, canvas, {Segment(0, 0, 0, 0, kStrokeFirst)});
    GdiFlush();
    // Point (0, 0) + origin (10, 10) - 4: the stamp's corner at (6, 6).
    for (int row = 0; row < 7; ++row) {
        for (int column = 0; column < 5; ++column) {
            const uint32_t a = magic_stamp::Alpha(1, row, column);
            EXPECT_EQ(target.Colour(6 + column, 6 + row), a | a << 8 | a << 16) << row << "," << column;
        }
    }
    const Box box = PaintedBox(target, 32, 32, 0);
    EXPECT_EQ(box.left, 6);
    EXPECT_EQ(box.right, 10);
    EXPECT_EQ(box.top, 6);
    EXPECT_EQ(box.bottom, 12);
}

TEST(MagicPenDrawing, SegmentStampsFromStartToBeforeTheEnd)
{
    DibTarget target(48, 32);
    PatBlt(target.Dc(), 0, 0, 48, 32, BLACKNESS);
    TestCanvas canvas("boardcanvas", target.Dc(), {20, 20});
    MagicPen pen;
    DrawStroke(pen, canvas, {Segment(0, 0, 10, 0, kStrokeFirst)});
    // Stamps with corners x = -4 .. 5, y = -4, each 5 x 7, moved by the origin.
    const Box box = PaintedBox(target, 48, 32, 0);
    EXPECT_EQ(box.left, 16);
    EXPECT_EQ(box.right, 25 + 4);
    EXPECT_EQ(box.top, 16);
    EXPECT_EQ(box.bottom, 16 + 6);
    // Overlapping stamps deepen the colour: the middle is redder than a
    // single stamp's strongest pixel.
    GdiFlush();
    EXPECT_GT(GetRValue(target.Colour(21, 19)), 16);
}

TEST(MagicPenDrawing, StampCacheRebuildsOnlyTheLeastRecentlyUsed)
{
    DibTarget target(32, 32);
    TestCanvas canvas("boardcanvas", target.Dc());
    MagicPen pen;
    StampCache& cache = StampCache::Instance();
    const auto drawWith = [&](COLORREF colour) {
        pen.SetColor(colour);
        DrawStroke(pen, canvas, {Segment(5, 5, 6, 5, kStrokeFirst)});
    };
    const size_t start = cache.BuildCount();
    for (COLORREF c = 1; c <= 20; ++c)
        drawWith(c);
    EXPECT_EQ(cache.BuildCount(), start + 20);
    for (COLORREF c = 20; c >= 1; --c)
        drawWith(c);
    EXPECT_EQ(cache.BuildCount(), start + 20) << "twenty pairs are all kept";
    // Colour 20 is now the least recently used: the 21st colour takes its
    // entry, and colour 20 must be built again while colour 1 stays.
    drawWith(21);
    EXPECT_EQ(cache.BuildCount(), start + 21);
    drawWith(1);
    EXPECT_EQ(cache.BuildCount(), start + 21);
    drawWith(20);
    EXPECT_EQ(cache.BuildCount(), start + 22);
    // Another width is another stamp.
    pen.SetWidth(3);
    drawWith(1);
    EXPECT_EQ(cache.BuildCount(), start + 23);
}

TEST(PencilDrawing, RoundLineOfThePensWidthAfterFourPoints)
{
    GdiplusSession gdiplus;
    DibTarget target(kSide, kSide);
    PatBlt(target.Dc(), 0, 0, kSide, kSide, WHITENESS);
    TestCanvas canvas("boardcanvas", target.Dc());
    PencilPen pen;
    pen.SetColor(kBlue);
    pen.SetWidth(3);
    EXPECT_EQ(pen.GetLineWidth(), 6);
    pen.BeginDraw();
    EXPECT_TRUE(pen.HasGdiplusPen());
    const int xs[] = {10, 30, 50, 70, 85};
    pen.DrawSegment(&canvas, Segment(xs[0], 40, xs[1], 40, kStrokeFirst));
    pen.DrawSegment(&canvas, Segment(xs[1], 40, xs[2], 40, kStrokeMiddle));
    EXPECT_TRUE(PaintedBox(target, kSide, kSide, 0xFFFFFF).Empty()) << "two segments only collect points";
    pen.DrawSegment(&canvas, Segment(xs[2], 40, xs[3], 40, kStrokeMiddle));
    pen.DrawSegment(&canvas, Segment(xs[3], 40, xs[4], 40, kStrokeMiddle));
    pen.DrawSegment(&canvas, Segment(xs[4], 40, xs[4], 40, kStrokeLast));
    pen.EndDraw();
    EXPECT_FALSE(pen.HasGdiplusPen());
    GdiFlush();

    // Three pixels wide, anti-aliased at the rim, nothing two pixels further.
    const Box box = PaintedBox(target, kSide, kSide, 0xFFFFFF);
    EXPECT_LE(box.top, 39);
    EXPECT_GE(box.bottom, 40);
    EXPECT_GE(box.top, 37);
    EXPECT_LE(box.bottom, 42);
    EXPECT_LE(box.left, 10);
    EXPECT_GE(box.right, 83);
    EXPECT_EQ(target.Colour(40, 40), kBlue);

    // The next run takes the new colour.
    pen.SetColor(RGB(200, 0, 0));
    pen.BeginDraw();
    pen.DrawSegment(&canvas, Segment(10, 70, 10, 70, kStrokeFirst));
    pen.DrawSegment(&canvas, Segment(10, 70, 60, 70, kStrokeLast));
    pen.EndDraw();
    GdiFlush();
    EXPECT_EQ(target.Colour(35, 70), RGB(200, 0, 0));
}

// All four inking pens side by side, for a person to look at.
TEST(PenDrawing, SampleStrokesPicture)
{
    GdiplusSession gdiplus;
    constexpr int kWidth = 4 * kSide;
    DibTarget picture(kWidth, kSide);
    const char* kinds[] = {"brushpen", "speedpen", "pencil", "magicpen"};
    for (int i = 0; i < 4; ++i) {
        DibTarget panel(kSide, kSide);
        PatBlt(panel.Dc(), 0, 0, kSide, kSide, WHITENESS);
        TestCanvas canvas("boardcanvas", panel.Dc());
        RefPtr<IDrawPen> pen = DrawPenRegistry::Instance().CreatePen(kinds[i]);
        pen->SetColor(kBlue);
        pen->SetWidth(5);
        DrawStroke(*pen, canvas, Wave(30));
        pen->SetWidth(10);
        DrawStroke(*pen, canvas, Wave(66));
        EXPECT_FALSE(PaintedBox(panel, kSide, kSide, 0xFFFFFF).Empty()) << kinds[i];
        BitBlt(picture.Dc(), i * kSide, 0, kSide, kSide, panel.Dc(), 0, 0, SRCCOPY);
    }
    EXPECT_TRUE(tamo::test::SaveBitmapPng(picture.Bitmap(), tamo::test::OutputPath(L"pens.png")));
}
