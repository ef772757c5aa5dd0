// Angles, distances and band areas the tools compute.
#include <gtest/gtest.h>

#include "board/tools/ToolGeometry.h"
#include "tests/board/tools/ToolTestSupport.h"

namespace {

// Screen y grows downwards, so the point above the centre is at 90 degrees. Straight right gives
// 360 and not 0, and so does the centre itself. (90, 101) lies 10 left and 1 down: 180 plus the
// arctangent of 0.1, about 5.71 degrees.
TEST(ToolGeometryTest, AngleRunsCounterClockwiseOnTheScreenFromTheRight)
{
    const BoardPoint centre{100, 100, 0};
    struct Case {
        BoardPoint p;
        float degrees;
    };
    const Case cases[] = {
        {{110, 100}, 360.0f}, {{100, 90}, 90.0f},   {{90, 100}, 180.0f},  {{100, 110}, 270.0f},
        {{110, 90}, 45.0f},   {{110, 110}, 315.0f}, {{100, 100}, 360.0f}, {{90, 101}, 180.0f + 5.7105932f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(board::AngleOfPoint(c.p, centre), c.degrees, 1e-3) << c.p.x << ", " << c.p.y;
}

// (1, 1) is 1.41 away and gives 1. In the last case each difference is 4294967295, too large for
// 32 bits, and the result stops at INT32_MAX.
TEST(ToolGeometryTest, DistanceTruncatesToWholePixels)
{
    struct Case {
        BoardPoint a;
        BoardPoint b;
        int32_t distance;
    };
    const Case cases[] = {
        {{0, 0}, {3, 4}, 5},
        {{0, 0}, {1, 1}, 1},
        {{5, 5}, {5, 5}, 0},
        {{-10, 0}, {10, 0}, 20},
        {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}, INT32_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(board::PointDistance(c.a, c.b), c.distance);
}

// At 45 degrees and radius 20 both offsets are 14.14. The point (114.14, 85.86) becomes (114, 85),
// so fractions are cut and not rounded.
TEST(ToolGeometryTest, ArcBandStartsAtTheStartAngle)
{
    struct Case {
        float start;
        POINT expected;
    };
    const Case cases[] = {
        {90.0f, {100, 80}},   {180.0f, {80, 100}}, {270.0f, {100, 120}},
        {360.0f, {120, 100}}, {45.0f, {114, 85}},
    };
    for (const Case& c : cases) {
        const POINT p = board::ArcBandStart(100, 100, 20, c.start);
        EXPECT_EQ(p.x, c.expected.x) << c.start;
        EXPECT_EQ(p.y, c.expected.y) << c.start;
    }
}

TEST(ToolGeometryTest, SpanUnionKeepsRectanglesWithoutArea)
{
    // UnionRect would drop both and give (0, 0, 0, 0).
    EXPECT_EQ(board::SpanUnion(RECT{10, 20, 50, 20}, RECT{10, 20, 60, 20}), (RECT{10, 20, 60, 20}));
    // Takes the smaller left and top and the larger right and bottom of the two.
    EXPECT_EQ(board::SpanUnion(RECT{0, 0, 10, 10}, RECT{-5, 3, 2, 30}), (RECT{-5, 0, 10, 30}));
}

}  // namespace
