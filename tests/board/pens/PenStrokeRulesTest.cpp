// The pens' drawing decisions, free of any device: the widths the line pens
// hand to the line library, the pencil's curve points and the magic pen's
// stamp walk and nib.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "board/pens/BrushPen.h"
#include "board/pens/MagicStamp.h"
#include "board/pens/PencilPen.h"
#include "board/pens/SpeedPen.h"

namespace {

constexpr int32_t kFull = 255;

HandwriteStroke Segment(int x0, int y0, int x1, int y1, int32_t position, int32_t pressure = kFull)
{
    return HandwriteStroke(kStrokeKindSegment, {x0, y0, pressure}, {x1, y1, pressure}, position);
}

}  // namespace

TEST(LinePenWidth, BrushStartsAtFullWidthAndFollowsPressure)
{
    // Mouse input at width 10: every segment at 255, the first one too.
    BrushPen mouse;
    mouse.SetWidth(10);
    EXPECT_EQ(mouse.NextLineWidth(Segment(0, 0, 5, 0, kStrokeFirst), kFull), 255);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(mouse.NextLineWidth(Segment(5, 0, 9, 0, kStrokeMiddle), kFull), 255);

    // Width 1 caps the target at 25 whatever the pressure.
    BrushPen thin;
    EXPECT_EQ(thin.NextLineWidth(Segment(0, 0, 5, 0, kStrokeFirst, 200), kFull), 25);

    // A tablet at pressure 100 after a full press: 0.15 / 0.85 towards 100.
    BrushPen tablet;
    tablet.SetWidth(10);
    tablet.NextLineWidth(Segment(0, 0, 5, 0, kStrokeFirst), kFull);
    float smoothed = 255;
    int previous = 255;
    for (int i = 0; i < 30; ++i) {
        smoothed = 0.15f * 100 + 0.85f * smoothed;
        const int width = tablet.NextLineWidth(Segment(5, 0, 9, 0, kStrokeMiddle, 100), kFull);
        EXPECT_EQ(width, static_cast<int>(smoothed));
        EXPECT_LE(width, previous);
        EXPECT_GE(width, 100);
        previous = width;
    }
    EXPECT_LE(previous, 101);

    // A new stroke starts again at its own target.
    EXPECT_EQ(tablet.NextLineWidth(Segment(0, 0, 5, 0, kStrokeFirst, 200), kFull), 200);
}

TEST(LinePenWidth, SpeedFollowsSegmentLength)
{
    struct Case {
        const char* name;
        int32_t penWidth;
        HandwriteStroke segment;
        int32_t expected;
    };
    // Width 5 gives base 127: a 10-pixel segment is raw width 25, a tenth of
    // it on a stroke's first segment.
    const Case cases[] = {
        {"first 10-pixel segment", 5, Segment(0, 0, 10, 0, kStrokeFirst), 2},
        {"first diagonal 6-8-10", 5, Segment(0, 0, 6, 8, kStrokeFirst), 2},
        {"first without length", 5, Segment(3, 3, 3, 3, kStrokeFirst), 0},
        {"first 1-pixel segment", 10, Segment(0, 0, 1, 0, kStrokeFirst), 51},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpeedPen pen;
        pen.SetWidth(c.penWidth);
        EXPECT_EQ(pen.NextLineWidth(c.segment, kFull), c.expected);
    }

    // Slow strokes grow thick, fast ones stay thin.
    SpeedPen slow, fast;
    slow.SetWidth(5);
    fast.SetWidth(5);
    slow.NextLineWidth(Segment(0, 0, 2, 0, kStrokeFirst), kFull);
    fast.NextLineWidth(Segment(0, 0, 40, 0, kStrokeFirst), kFull);
    int slowWidth = 0, fastWidth = 0;
    for (int i = 0; i < 40; ++i) {
        slowWidth = slow.NextLineWidth(Segment(0, 0, 2, 0, kStrokeMiddle), kFull);
        fastWidth = fast.NextLineWidth(Segment(0, 0, 40, 0, kStrokeMiddle), kFull);
    }
    EXPECT_EQ(slowWidth, 125);  // 0.1 x 127 per step towards 127
    EXPECT_EQ(fastWidth, 5);    // towards raw 6 from below
}

// Stored widths and settings are outside data: nothing they hold may
// overflow the arithmetic.
TEST(LinePenWidth, ExtremeWidthsAndPressuresStayInRange)
{
    BrushPen brush;
    SpeedPen speed;
    for (int32_t pressure : {0, -1, 255, 1 << 30, INT32_MAX}) {
        SCOPED_TRACE(pressure);
        const int b = brush.NextLineWidth(Segment(0, 0, 1, 0, kStrokeFirst, INT32_MAX), pressure);
        const int s = speed.NextLineWidth(Segment(0, 0, 1, 0, kStrokeFirst), pressure);
        EXPECT_LE(std::abs(static_cast<long long>(b)), 1000000000LL);
        EXPECT_LE(std::abs(static_cast<long long>(s)), 1000000000LL);
    }
}

TEST(LinePenWidth, CoverageCanvasesAreNamedExactly)
{
    EXPECT_TRUE(LinePen::IsCoverageCanvas("windowcanvas"));
    EXPECT_TRUE(LinePen::IsCoverageCanvas("replaycanvas"));
    for (const char* other : {"replaycanvas_b", "boardcanvas", "memcanvas", "Windowcanvas", ""})
        EXPECT_FALSE(LinePen::IsCoverageCanvas(other)) << other;
    EXPECT_FALSE(LinePen::IsCoverageCanvas(nullptr));
}

namespace {

using Points = std::vector<std::pair<float, float>>;

Points Curve(const PencilPen::Polyline& line)
{
    Points points;
    for (int i = 0; i < line.count; ++i)
        points.emplace_back(line.points[i].x, line.points[i].y);
    return points;
}

// The cubic through four points at t, as the pencil computes it.
std::pair<float, float> Cubic(const float (&p)[4][2], float t)
{
    const float u = 1 - t;
    const auto c = [&](int axis) {
        return u * (u * (u * p[0][axis] + 3 * t * p[1][axis]) + 3 * t * t * p[2][axis]) +
               t * t * t * p[3][axis];
    };
    return {c(0), c(1)};
}

}  // namespace

// Points a, b, c, d, e: nothing until four are held, then half curves, and
// the whole curve through the last four at the end.
TEST(PencilCurve, StrokeOfFivePoints)
{
    const int a[] = {0, 0}, b[] = {40, 0}, c[] = {40, 40}, d[] = {0, 40}, e[] = {0, 80};
    PencilPen pen;
    PencilPen::Polyline line;
    EXPECT_FALSE(pen.NextPolyline(Segment(a[0], a[1], b[0], b[1], kStrokeFirst), line));
    EXPECT_FALSE(pen.NextPolyline(Segment(b[0], b[1], c[0], c[1], kStrokeMiddle), line));

    ASSERT_TRUE(pen.NextPolyline(Segment(c[0], c[1], d[0], d[1], kStrokeMiddle), line));
    const float first[4][2] = {{0, 0}, {40, 0}, {40, 40}, {0, 40}};
    Points expected;
    for (int k = 0; k <= 4; ++k)
        expected.push_back(Cubic(first, k * 0.125f));
    EXPECT_EQ(Curve(line), expected);

    // The next curve starts at the middle of the last one.
    ASSERT_TRUE(pen.NextPolyline(Segment(d[0], d[1], e[0], e[1], kStrokeMiddle), line));
    const auto middle = Cubic(first, 0.5f);
    EXPECT_EQ(Curve(line).front(), middle);
    EXPECT_EQ(line.count, 5);

    // The last point equals the newest held: moved by half a pixel, the
    // whole curve drawn, ending there.
    ASSERT_TRUE(pen.NextPolyline(Segment(e[0], e[1], e[0], e[1], kStrokeLast), line));
    EXPECT_EQ(Curve(line).back(), (std::pair<float, float>{-0.5f, 79.5f}));
    EXPECT_GE(line.count, 5);
    EXPECT_LE(line.count, 9);
}

TEST(PencilCurve, ClickWithoutMovementDrawsATinyLine)
{
    PencilPen pen;
    PencilPen::Polyline line;
    EXPECT_FALSE(pen.NextPolyline(Segment(10, 10, 10, 10, kStrokeFirst), line));
    ASSERT_TRUE(pen.NextPolyline(Segment(10, 10, 10, 10, kStrokeLast), line));
    ASSERT_EQ(line.count, 3);
    EXPECT_EQ(Curve(line).front(), (std::pair<float, float>{10, 10}));
    EXPECT_EQ(Curve(line).back(), (std::pair<float, float>{9.5f, 9.5f}));
}

TEST(PencilCurve, ResetStrokeForgetsThePointsHeld)
{
    PencilPen pen;
    PencilPen::Polyline line;
    pen.NextPolyline(Segment(0, 0, 10, 0, kStrokeFirst), line);
    pen.NextPolyline(Segment(10, 0, 20, 0, kStrokeMiddle), line);
    pen.ResetStroke();
    // Without a first segment the stroke starts from nothing: the three
    // points that follow only fill the four places again.
    EXPECT_FALSE(pen.NextPolyline(Segment(20, 0, 30, 5, kStrokeMiddle), line));
    EXPECT_FALSE(pen.NextPolyline(Segment(30, 5, 40, 0, kStrokeMiddle), line));
    EXPECT_FALSE(pen.NextPolyline(Segment(40, 0, 50, 5, kStrokeMiddle), line));
    EXPECT_TRUE(pen.NextPolyline(Segment(50, 5, 60, 0, kStrokeMiddle), line));
}

TEST(MagicStampWalk, StampsEveryPixelStepButTheEnd)
{
    struct Case {
        const char* name;
        int x0, y0, x1, y1;
        std::vector<std::pair<int, int>> expected;
    };
    const Case cases[] = {
        {"one point", 3, 3, 3, 3, {{3, 3}}},
        {"flat",
         -4,
         -4,
         6,
         -4,
         {{-4, -4}, {-3, -4}, {-2, -4}, {-1, -4}, {0, -4}, {1, -4}, {2, -4}, {3, -4}, {4, -4}, {5, -4}}},
        {"flat leftward", 3, 0, 0, 0, {{3, 0}, {1, 0}, {2, 0}}},
        {"upward walks down from the end", 0, 3, 0, 0, {{0, 3}, {0, 1}, {0, 2}}},
        {"diagonal", 0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}}},
        {"steep", 0, 0, 1, 4, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}},
        // Upward: the walk starts from the upper end, the lower start keeps its stamp.
        {"flat slope upward", 0, 0, 4, -2, {{0, 0}, {3, -2}, {2, -1}, {1, -1}}},
        {"flat slope", 0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<int, int>> walked;
        const int count =
            magic_stamp::WalkStamps(c.x0, c.y0, c.x1, c.y1, [&](int x, int y) { walked.emplace_back(x, y); });
        EXPECT_EQ(walked, c.expected);
        EXPECT_EQ(count, static_cast<int>(walked.size()));
    }
}

TEST(MagicStampNib, WidthOneTableAndTheBandOfEveryWidth)
{
    const uint8_t widthOne[7][5] = {{0, 6, 6, 0, 0},   {6, 5, 16, 0, 0},   {6, 10, 11, 11, 0},
                                    {0, 16, 5, 16, 0}, {0, 11, 11, 10, 6}, {0, 0, 16, 5, 6},
                                    {0, 0, 6, 6, 0}};
    for (int row = 0; row < 7; ++row)
        for (int column = 0; column < 5; ++column)
            EXPECT_EQ(magic_stamp::Alpha(1, row, column), widthOne[row][column]) << row << "," << column;

    EXPECT_EQ(magic_stamp::Width(10), 23);
    EXPECT_EQ(magic_stamp::Height(10), 43);
    for (int w = 1; w <= 10; ++w) {
        SCOPED_TRACE(w);
        const int width = magic_stamp::Width(w), height = magic_stamp::Height(w);
        int previousCentre = -1;
        for (int row = 0; row < height; ++row) {
            // Every row has ink; it moves right, never left, and stays in
            // the opacity range.
            int weight = 0, sum = 0;
            for (int column = 0; column < width; ++column) {
                const int a = magic_stamp::Alpha(w, row, column);
                EXPECT_LE(a, magic_stamp::kMaxAlpha);
                weight += a;
                sum += a * column;
            }
            ASSERT_GT(weight, 0) << "row " << row;
            const int centre = sum / weight;
            EXPECT_GE(centre + 1, previousCentre) << "row " << row;
            previousCentre = centre;
        }
        // The band runs from the top-left corner to the bottom-right one.
        EXPECT_GT(magic_stamp::Alpha(w, 1, 0), 0);
        EXPECT_GT(magic_stamp::Alpha(w, height - 2, width - 1), 0);
        EXPECT_EQ(magic_stamp::Alpha(w, 0, width - 1), 0);
        EXPECT_EQ(magic_stamp::Alpha(w, height - 1, 0), 0);
    }
}
