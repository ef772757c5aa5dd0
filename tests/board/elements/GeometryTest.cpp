// The rectangle helpers give the system's results: on Windows these cases
// run against the system's own functions, on the host against the stand-ins.

#include <gtest/gtest.h>

#include "board/common/Geometry.h"

namespace {

using board::MakeRect;

// One pair serves both helpers: unionNonEmpty and overlaps are the expected return values, the
// other two rectangles the expected output.
struct RectPairCase {
    const char* name;
    RECT a;
    RECT b;
    bool unionNonEmpty;
    RECT unionResult;
    bool overlaps;
    RECT intersection;
};

const RectPairCase kPairCases[] = {
    {"overlapping", MakeRect(0, 0, 10, 10), MakeRect(5, 5, 20, 15), true, MakeRect(0, 0, 20, 15), true,
     MakeRect(5, 5, 10, 10)},
    {"sharing an edge", MakeRect(0, 0, 10, 10), MakeRect(10, 0, 20, 10), true, MakeRect(0, 0, 20, 10), false,
     MakeRect(0, 0, 0, 0)},
    {"first empty", MakeRect(3, 3, 3, 9), MakeRect(5, 5, 6, 6), true, MakeRect(5, 5, 6, 6), false,
     MakeRect(0, 0, 0, 0)},
    {"second inverted", MakeRect(1, 2, 3, 4), MakeRect(9, 9, 0, 0), true, MakeRect(1, 2, 3, 4), false,
     MakeRect(0, 0, 0, 0)},
    {"both empty", MakeRect(4, 4, 4, 4), MakeRect(7, 1, 2, 8), false, MakeRect(0, 0, 0, 0), false,
     MakeRect(0, 0, 0, 0)},
    {"one inside the other", MakeRect(-10, -10, 10, 10), MakeRect(-1, -2, 1, 2), true,
     MakeRect(-10, -10, 10, 10), true, MakeRect(-1, -2, 1, 2)},
};

TEST(BoardGeometry, UnionAndIntersectionFollowTheSystemRules)
{
    for (const RectPairCase& c : kPairCases) {
        SCOPED_TRACE(c.name);
        // The filler value shows whether the helper wrote its result at all: an empty union or
        // intersection must come back as 0, 0, 0, 0, not merely as a false return. It is set again
        // below so that the intersection cannot pass on what the union left behind.
        RECT result = MakeRect(99, 99, 99, 99);
        EXPECT_EQ(board::UnionRect(result, c.a, c.b), c.unionNonEmpty);
        EXPECT_TRUE(board::SameRect(result, c.unionResult));
        result = MakeRect(99, 99, 99, 99);
        EXPECT_EQ(board::IntersectRect(result, c.a, c.b), c.overlaps);
        EXPECT_TRUE(board::SameRect(result, c.intersection));
    }
}

TEST(BoardGeometry, UnionMayWriteOverAnOperand)
{
    RECT r = MakeRect(0, 0, 0, 0);
    board::UnionRect(r, r, MakeRect(2, 3, 4, 5));
    EXPECT_TRUE(board::SameRect(r, MakeRect(2, 3, 4, 5)));
    // The output is also the first operand, so its old sides must still count: min(2, -1) = -1,
    // min(3, 4) = 3, max(4, 3) = 4 and max(5, 9) = 9.
    board::UnionRect(r, r, MakeRect(-1, 4, 3, 9));
    EXPECT_TRUE(board::SameRect(r, MakeRect(-1, 3, 4, 9)));
}

TEST(BoardGeometry, EmptinessInflationAndNormalising)
{
    // One side without extent is enough to be empty, and an inverted side counts the same;
    // negative coordinates alone do not.
    EXPECT_TRUE(board::IsRectEmpty(MakeRect(0, 0, 0, 5)));
    EXPECT_TRUE(board::IsRectEmpty(MakeRect(0, 5, 5, 0)));
    EXPECT_FALSE(board::IsRectEmpty(MakeRect(-2, -2, -1, -1)));

    RECT r = MakeRect(10, 10, 20, 30);
    // A negative amount shrinks: 10 - 3 = 7 and 20 + 3 = 23 across, 10 + 4 = 14 and 30 - 4 = 26
    // down.
    board::InflateRect(r, 3, -4);
    EXPECT_TRUE(board::SameRect(r, MakeRect(7, 14, 23, 26)));

    EXPECT_TRUE(board::SameRect(board::NormalizeRect(MakeRect(5, 9, -5, 1)), MakeRect(-5, 1, 5, 9)));
    EXPECT_TRUE(board::SameRect(board::RectFromCorners(3, 1, 2, 4), MakeRect(2, 1, 3, 4)));
}

}  // namespace
