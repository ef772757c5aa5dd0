// The line stroker on a memory surface: the call trace of a stroke, the skip
// rules, widths, limits, zoom, and inputs that must not break it.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>
#include <vector>

#include "StrokeScene.h"
#include "linedraw/core/LineStroker.h"
#include "linedraw/core/MemSurface.h"

using namespace linedraw;

namespace {

// Serves as both the starting fill of most surfaces here and the value Painted treats as
// untouched, so ink that comes out exactly white would go unnoticed.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kInk = 0x000000FF;

// A memory surface that also counts its writes and where they landed.
class CountingSurface : public MemSurface {
public:
    CountingSurface(int width, int height) : MemSurface(width, height, kWhite) {}
    // The count and the x range are updated before the write is passed on, so a write that leaves
    // the colour as it was still counts, although Painted cannot see it.
    void SetPixel(int x, int y, uint32_t colour) override
    {
        ++m_writes;
        m_minX = std::min(m_minX, x);
        m_maxX = std::max(m_maxX, x);
        MemSurface::SetPixel(x, y, colour);
    }
    // Returns the writes since the previous take and sets the count to zero, so each check in a
    // trace covers only the calls made in between. The x range is left alone.
    int TakeWrites() { return std::exchange(m_writes, 0); }

    int m_writes = 0;
    // Starts inverted so that the first write replaces both ends of the range.
    int m_minX = INT_MAX;
    int m_maxX = INT_MIN;
};

// The box of pixels that differ from white; empty (left > right) when none.
struct Box {
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
};
// Scans the whole surface and gives inclusive edges: a single painted pixel at (3, 4) gives left =
// right = 3 and top = bottom = 4.
Box Painted(const MemSurface& surface)
{
    Box box;
    for (int y = 0; y < surface.Height(); ++y) {
        for (int x = 0; x < surface.Width(); ++x) {
            if (surface.At(x, y) != kWhite) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
        }
    }
    return box;
}

// The arguments of one LineBezier call that vary along a stroke. In a stroke, xPrev and yPrev
// repeat the x and y of the call before.
struct Call {
    int xPrev, yPrev, x, y;
    int position;
};

// The defaults give a full-width stroke at zoom 1, so a test spells out only the setting it is
// about.
void Draw(LineStroker& line, IPixelSurface& surface, const Call& c, int width = 255, int limit = 255,
          float zoom = 1.0f)
{
    line.LineBezier(surface, c.xPrev, c.yPrev, c.x, c.y, width, kInk, c.position, limit, zoom);
}

}  // namespace

TEST(LineStroker, NewObjectState)
{
    const LineStroker line;
    const LineState& s = line.State();
    EXPECT_EQ(s.parity, 1);
    EXPECT_EQ(s.started, 1);
    EXPECT_EQ(s.drawnOnce, 1);
    EXPECT_EQ(s.previousTurnDegrees, 180);
    EXPECT_EQ(s.red, 255);
    EXPECT_EQ(s.green, 132);
    EXPECT_EQ(s.blue, 0);
    // -1 is no index into the history, so history[newest] may be read only after a curve has been
    // painted, as the trace test below does.
    EXPECT_EQ(s.newest, -1);
    EXPECT_DOUBLE_EQ(s.pi, std::acos(-1.0));
}

// The stroke (0,0) -> (10,0) -> ... -> (40,0) -> (41,0), call by call.
TEST(LineStroker, StrokeTraceAlongALine)
{
    CountingSurface surface(64, 16);
    LineStroker line;
    const int y = 5;

    // First: one dot at the segment's end point, and nothing at (0, y).
    Draw(line, surface, {0, y, 10, y, kLineFirst});
    EXPECT_GT(surface.TakeWrites(), 0);
    Box box = Painted(surface);
    // The dot is centred on x = 10 and reaches 6 pixels each way at width 255: 10 - 6 = 4 and 10 +
    // 6 = 16.
    EXPECT_EQ(box.left, 4);
    EXPECT_EQ(box.right, 16);
    EXPECT_EQ(surface.At(0, y), kWhite);

    // Second: only recorded.
    Draw(line, surface, {10, y, 20, y, kLineMiddle});
    EXPECT_EQ(surface.TakeWrites(), 0);
    EXPECT_EQ(line.State().end, (LinePoint{10, y}));
    EXPECT_EQ(line.State().lastRaw, (LinePoint{20, y}));
    // Matches the distance from end to lastRaw, 20 - 10. After the next call it is 20, the way
    // from 10 over 20 to 30.
    EXPECT_EQ(line.State().steps, 10);

    // Third, a control point: the curve grows, nothing is painted.
    Draw(line, surface, {20, y, 30, y, kLineMiddle});
    EXPECT_EQ(surface.TakeWrites(), 0);
    // Parity goes from 1 to 0 once a control point is taken, which makes the following call the
    // midpoint that paints.
    EXPECT_EQ(line.State().parity, 0);
    EXPECT_EQ(line.State().start, (LinePoint{10, y}));
    EXPECT_EQ(line.State().control, (LinePoint{20, y}));
    EXPECT_EQ(line.State().end, (LinePoint{30, y}));
    EXPECT_EQ(line.State().steps, 20);

    // Fourth, a midpoint: the curve (10) -> (20) -> (30) is painted.
    surface.m_minX = INT_MAX;
    surface.m_maxX = INT_MIN;
    Draw(line, surface, {30, y, 40, y, kLineMiddle});
    EXPECT_GT(surface.TakeWrites(), 0);
    EXPECT_EQ(line.State().end, (LinePoint{30, y}));
    EXPECT_EQ(line.State().steps, 10);
    // The curve stops at x = 30 and a dot there reaches 6 pixels further, so nothing may land past
    // 36 although the call itself names x = 40.
    EXPECT_LE(surface.m_maxX, 30 + 6);
    // Every curve pixel went into the history, the last one being the end.
    EXPECT_EQ(line.State().history[line.State().newest].pixel, (LinePoint{30, y}));

    // Last: (30) -> (40) -> (41), its end width capped at 30.
    Draw(line, surface, {40, y, 41, y, kLineLast});
    EXPECT_GT(surface.TakeWrites(), 0);
    EXPECT_EQ(line.State().start, (LinePoint{30, y}));
    EXPECT_EQ(line.State().control, (LinePoint{40, y}));
    EXPECT_EQ(line.State().end, (LinePoint{41, y}));
    EXPECT_EQ(line.State().endWidth, 30);
    EXPECT_EQ(line.State().history[line.State().newest].pixel, (LinePoint{41, y}));
    EXPECT_EQ(surface.At(0, y), kWhite);
    EXPECT_NE(surface.At(41, y), kWhite);
}

// Draws one stroke twice, where b gets an extra zero-length call after each middle call. Both the
// state and the final picture must come out the same.
TEST(LineStroker, EqualPointsInAMiddleCallChangeNothing)
{
    MemSurface plain(64, 32, kWhite), repeated(64, 32, kWhite);
    LineStroker a, b;
    const Call calls[] = {{2, 2, 10, 10, kLineFirst},
                          {10, 10, 20, 12, kLineMiddle},
                          {20, 12, 30, 20, kLineMiddle},
                          {30, 20, 40, 18, kLineMiddle},
                          {40, 18, 41, 18, kLineLast}};
    for (const Call& c : calls) {
        Draw(a, plain, c, 120);
        Draw(b, repeated, c, 120);
        if (c.position == kLineMiddle) {
            // Held by value, so the extra Draw cannot alter what it is compared with.
            const LineState before = b.State();
            Draw(b, repeated, {c.x, c.y, c.x, c.y, kLineMiddle}, 120);
            EXPECT_EQ(b.State().parity, before.parity);
            EXPECT_EQ(b.State().end, before.end);
            EXPECT_EQ(b.State().steps, before.steps);
        }
    }
    // Comparing whole pictures also catches a disturbance in state that the three fields above do
    // not show.
    EXPECT_EQ(plain.Pixels(), repeated.Pixels());
}

TEST(LineStroker, PointsCloserThanTwoPixelsAreSkippedUnlessLast)
{
    struct Case {
        const char* name;
        Call near;
        int parityAfter;
        LinePoint endAfter;
    };
    // After the first middle call E = (10, 10), L = (20, 10), parity 1.
    const Case cases[] = {
        {"control candidate next to L", {20, 10, 21, 11, kLineMiddle}, 1, {10, 10}},
        {"control candidate far from L", {20, 10, 24, 10, kLineMiddle}, 0, {24, 10}},
        {"last point next to L", {20, 10, 21, 11, kLineLast}, 0, {21, 11}},
    };
    // From L = (20, 10), the point (21, 11) is about 1.41 pixels away and is dropped in a middle
    // call, so parity and end stay put. (24, 10) is 4 away and is taken. The last call takes (21,
    // 11) in spite of the distance, so that a stroke ends where the pen did.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemSurface surface(64, 32, kWhite);
        LineStroker line;
        Draw(line, surface, {0, 10, 10, 10, kLineFirst});
        Draw(line, surface, {10, 10, 20, 10, kLineMiddle});
        Draw(line, surface, c.near);
        EXPECT_EQ(line.State().parity, c.parityAfter);
        EXPECT_EQ(line.State().end, c.endAfter);
    }

    // A midpoint next to E: parity 2, and the next call is a midpoint again.
    MemSurface surface(64, 32, kWhite);
    LineStroker line;
    Draw(line, surface, {0, 10, 10, 10, kLineFirst});
    Draw(line, surface, {10, 10, 20, 10, kLineMiddle});
    Draw(line, surface, {20, 10, 30, 10, kLineMiddle});
    Draw(line, surface, {30, 10, 31, 11, kLineMiddle});
    // The end is (30, 10) by now and (31, 11) is about 1.41 pixels from it. Parity 2 records that
    // a midpoint was skipped and is still owed.
    EXPECT_EQ(line.State().parity, 2);
    Draw(line, surface, {31, 11, 40, 10, kLineMiddle});
    EXPECT_EQ(line.State().parity, 1);
    // The curve ends at the old (30, 10), not at the skipped (31, 11), even though the call passes
    // the latter as its previous point.
    EXPECT_EQ(line.State().end, (LinePoint{30, 10}));
}

// A dot's reach by width: level 255 spreads 100 and reaches 6 pixels, level
// 25 spreads 280 and reaches 1; a limit above 256 halves the width.
TEST(LineStroker, DotSpreadAndRadiusFollowTheWidth)
{
    struct Case {
        int width;
        int limit;
        int spread;
        int reach;
    };
    // The spreads fit 300 - 200 * width / 255 cut to a whole number: width 25 gives 280.39, so
    // 280. Limit 300 first halves 255 to 127, which gives 200.39, so 200.
    const Case cases[] = {{255, 255, 100, 6}, {25, 255, 280, 1}, {0, 255, 300, 0}, {255, 300, 200, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << " limit " << c.limit);
        MemSurface surface(32, 32, kWhite);
        LineStroker line;
        Draw(line, surface, {0, 0, 16, 16, kLineFirst}, c.width, c.limit);
        EXPECT_EQ(line.State().spread, c.spread);
        const Box box = Painted(surface);
        // The edges are compared exactly, so a dot one pixel too large fails as well as one too
        // small. With reach 0 the box is the single pixel (16, 16): width 0 still paints the
        // centre.
        EXPECT_EQ(box.left, 16 - c.reach);
        EXPECT_EQ(box.right, 16 + c.reach);
        EXPECT_EQ(box.top, 16 - c.reach);
        EXPECT_EQ(box.bottom, 16 + c.reach);
        // The low byte ends at 0xFE, one step short of the 0xFF in kInk, and the other two bytes
        // drop to 0. A change in how the blend rounds would show up here.
        EXPECT_EQ(surface.At(16, 16), 0x000000FEu) << "the centre takes the pen colour";
    }

    // Halving is exact: limit 300 paints as width/2 with limit 255 does.
    MemSurface halved(64, 32, kWhite), direct(64, 32, kWhite);
    LineStroker a, b;
    const Call calls[] = {{2, 2, 10, 10, kLineFirst},
                          {10, 10, 20, 12, kLineMiddle},
                          {20, 12, 30, 20, kLineMiddle},
                          {30, 20, 40, 18, kLineMiddle},
                          {40, 18, 41, 18, kLineLast}};
    for (const Call& c : calls) {
        Draw(a, halved, c, 255, 300);
        // 255 / 2 in whole numbers is 127, and limit 255 leaves that width as it is.
        Draw(b, direct, c, 127, 255);
    }
    EXPECT_EQ(halved.Pixels(), direct.Pixels());
}

TEST(LineStroker, ZoomScalesPixelsIntoBlocksOrSkipsThem)
{
    const Call calls[] = {{4, 4, 10, 8, kLineFirst},
                          {10, 8, 18, 14, kLineMiddle},
                          {18, 14, 26, 10, kLineMiddle},
                          {26, 10, 34, 20, kLineMiddle},
                          {34, 20, 35, 20, kLineLast}};
    // The sizes follow the zoom, 96x64 for 2 and 24x16 for 0.5, so each pixel compared below lies
    // inside its surface.
    MemSurface unit(48, 32, kWhite), twice(96, 64, kWhite), half(24, 16, kWhite);
    LineStroker a, b, c;
    for (const Call& call : calls) {
        Draw(a, unit, call, 160, 255, 1.0f);
        Draw(b, twice, call, 160, 255, 2.0f);
        Draw(c, half, call, 160, 255, 0.5f);
    }
    // Without this check, three blank pictures would agree with each other and the test would
    // pass.
    ASSERT_NE(Painted(unit).left, INT_MAX);
    for (int y = 0; y < unit.Height(); ++y) {
        for (int x = 0; x < unit.Width(); ++x) {
            // k walks the 2x2 block, column k % 2 and row k / 2. Unit pixel (5, 3) is looked up at
            // (10, 6), (11, 6), (10, 7) and (11, 7).
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(twice.At(2 * x + k % 2, 2 * y + k / 2), unit.At(x, y)) << x << "," << y;
            // At half zoom only pixels with both coordinates even survive: (6, 4) lands on (3, 2),
            // while odd ones are left out and not blended in.
            if (x % 2 == 0 && y % 2 == 0) {
                ASSERT_EQ(half.At(x / 2, y / 2), unit.At(x, y)) << x << "," << y;
            }
        }
    }
}

TEST(LineStroker, CopyCarriesTheWholeState)
{
    MemSurface surface(64, 32, kWhite);
    LineStroker line;
    Draw(line, surface, {2, 2, 10, 10, kLineFirst});
    Draw(line, surface, {10, 10, 20, 12, kLineMiddle});
    Draw(line, surface, {20, 12, 30, 20, kLineMiddle});
    // The copy is made in mid-stroke, after a control point was recorded and before its curve is
    // painted, so the next call draws correctly only if the held points came along.
    LineStroker copy = line;
    LineStroker assigned;
    assigned = line;
    // Fresh surfaces keep the ink painted before the copy out of the comparison.
    MemSurface fromOriginal(64, 32, kWhite), fromCopy(64, 32, kWhite), fromAssigned(64, 32, kWhite);
    for (const Call& c : {Call{30, 20, 40, 18, kLineMiddle}, Call{40, 18, 41, 18, kLineLast}}) {
        Draw(line, fromOriginal, c);
        Draw(copy, fromCopy, c);
        Draw(assigned, fromAssigned, c);
    }
    EXPECT_NE(Painted(fromOriginal).left, INT_MAX);
    EXPECT_EQ(fromCopy.Pixels(), fromOriginal.Pixels());
    EXPECT_EQ(fromAssigned.Pixels(), fromOriginal.Pixels());
}

// The ink a stroke holds back, painted on a copy of the surface after each
// middle segment: it reaches the newest point at once, stays inside the box
// PendingBounds names, and leaves the stroke as it was: the same stroke
// drawn without previews gives the same picture. Each call's painted box
// holds every pixel it changed.
TEST(LineStroker, PendingInkReachesTheNewestPointAndLeavesTheStrokeAlone)
{
    // The path has a step of only about 2.2 pixels, (70, 45) to (72, 46), and doubles back in x at
    // (90, 60), so the boxes are tested on short steps and hard turns too.
    const Call calls[] = {{10, 40, 30, 40, kLineFirst},  {30, 40, 50, 38, kLineMiddle},
                          {50, 38, 70, 45, kLineMiddle}, {70, 45, 72, 46, kLineMiddle},
                          {72, 46, 90, 60, kLineMiddle}, {90, 60, 70, 75, kLineMiddle},
                          {70, 75, 40, 70, kLineMiddle}, {40, 70, 20, 20, kLineMiddle},
                          {20, 20, 60, 10, kLineMiddle}, {60, 10, 61, 10, kLineLast}};
    for (const int width : {60, 230}) {
        SCOPED_TRACE(width);
        MemSurface withPreviews(128, 96, kWhite), without(128, 96, kWhite);
        LineStroker line, plain;
        for (const Call& c : calls) {
            SCOPED_TRACE(c.x);
            // Snapshot from before the call, needed to tell which pixels this one segment changed.
            const MemSurface before = withPreviews;
            Draw(line, withPreviews, c, width);
            Draw(plain, without, c, width);
            const LineStroker::PixelBox painted = line.TakePaintedBox();
            for (int y = 0; y < before.Height(); ++y)
                for (int x = 0; x < before.Width(); ++x)
                    if (before.At(x, y) != withPreviews.At(x, y)) {
                        // PixelBox excludes its right and bottom edges, unlike Box above. The
                        // check runs one way only: the box may be larger than the change but must
                        // not miss a pixel of it.
                        ASSERT_TRUE(x >= painted.left && x < painted.right && y >= painted.top &&
                                    y < painted.bottom)
                            << x << "," << y;
                    }
            if (c.position == kLineLast)
                continue;

            // Pending ink goes onto a copy, so withPreviews holds only what Draw painted and can
            // be compared with the plain stroke at the end.
            MemSurface preview = withPreviews;
            const LineState state = line.State();
            line.DrawPending(preview, c.x, c.y, width, kInk, 255, 1.0f);
            EXPECT_EQ(line.State().parity, state.parity);
            EXPECT_EQ(line.State().end, state.end);
            EXPECT_EQ(line.State().newest, state.newest);
            const LineStroker::PixelBox box = line.PendingBounds(c.x, c.y, 1.0f);
            if (c.position == kLineFirst) {
                // The first segment's dot already stands at its end.
                EXPECT_EQ(preview.Pixels(), withPreviews.Pixels());
                // With exclusive edges, right <= left means an empty box: nothing is pending after
                // the first segment.
                EXPECT_LE(box.right, box.left);
                continue;
            }
            EXPECT_NE(preview.At(c.x, c.y), kWhite);
            for (int y = 0; y < preview.Height(); ++y)
                for (int x = 0; x < preview.Width(); ++x)
                    if (preview.At(x, y) != withPreviews.At(x, y)) {
                        ASSERT_TRUE(x >= box.left && x < box.right && y >= box.top && y < box.bottom)
                            << x << "," << y;
                    }
        }
        // The two strokers differ only in the preview calls, so any lasting effect of DrawPending
        // on the stroke shows up as a different picture.
        EXPECT_EQ(withPreviews.Pixels(), without.Pixels());
    }
}

// Numbers no caller passes must still draw something sensible or nothing,
// never divide by zero, overflow or write outside the surface.
TEST(LineStroker, OutlandishInputsAreBroughtIntoRange)
{
    struct Case {
        const char* name;
        int width;
        int limit;
        float zoom;
        int far;
    };
    const Case cases[] = {
        {"width and limit far above 255", 100000, 100000, 1.0f, 0},
        {"negative width", -50, 255, 1.0f, 0},
        {"zoom zero", 255, 255, 0.0f, 0},
        {"negative zoom", 255, 255, -3.0f, 0},
        {"not a number", 255, 255, std::nanf(""), 0},
        {"enormous zoom", 255, 255, 1e30f, 0},
        {"tiny zoom", 255, 255, 1e-30f, 0},
        {"coordinates at the int limits", 255, 255, 1.0f, INT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemSurface surface(32, 32, kWhite);
        LineStroker line;
        // When set, the third point becomes (-far, far). Negating INT_MAX still fits an int, but
        // the step from x = 20 to -INT_MAX does not, so plain int differences would overflow.
        const int far = c.far;
        const Call calls[] = {{2, 2, 10, 10, kLineFirst},
                              {10, 10, 20, 12, kLineMiddle},
                              {20, 12, far ? -far : 6, far ? far : 4, kLineMiddle},
                              {far ? -far : 6, far ? far : 4, 24, 24, kLineMiddle},
                              {24, 24, 25, 24, kLineLast}};
        for (const Call& call : calls)
            Draw(line, surface, call, c.width, c.limit, c.zoom);
        // 100 is the spread at width 255, the smallest in the dot table. A width of 100000 used as
        // it stands would push the spread far below that. The rest of the test is that the calls
        // return at all.
        EXPECT_GE(line.State().spread, 100);
    }
}

// A fresh object whose first call is not a first segment goes straight to a
// sharp corner: the corner fill must not divide by a spread never set.
TEST(LineStroker, CornerBeforeAnyDotDrawsSafely)
{
    MemSurface surface(64, 64, kWhite);
    LineStroker line;
    // No kLineFirst call comes before this one, so no dot has been drawn. The path runs right to
    // (30, 10) and then back to (12, 12), a turn of about 174 degrees.
    Draw(line, surface, {10, 10, 30, 10, kLineMiddle}, 200);
    Draw(line, surface, {30, 10, 12, 12, kLineMiddle}, 200);
    Draw(line, surface, {12, 12, 30, 30, kLineMiddle}, 200);
    // Surviving is not enough: the corner must also leave ink.
    EXPECT_NE(Painted(surface).left, INT_MAX);
}

TEST(LineStroker, ScenePictureHasTheKnownChecksum)
{
    // The fill value does not matter, since the loop below overwrites it with the scene's
    // background at each pixel.
    MemSurface surface(scene::kWidth, scene::kHeight, 0);
    for (int y = 0; y < scene::kHeight; ++y)
        for (int x = 0; x < scene::kWidth; ++x)
            surface.SetPixel(x, y, scene::Background(x, y));
    LineStroker line;
    // One stroker draws all the segments, so state left by one stroke carries into the next and
    // the order of the segments is part of the result.
    scene::ForEachSegment([&](const scene::Segment& s) {
        line.LineBezier(surface, s.xPrev, s.yPrev, s.x, s.y, s.width, s.colour, s.position, s.limit, s.zoom);
    });
    // The sum covers the whole picture, background included. It tells that something changed but
    // not where, and an intended change to the painting needs a new expected value.
    EXPECT_EQ(PixelChecksum(surface.Pixels()), scene::kExpectedChecksum);
}
