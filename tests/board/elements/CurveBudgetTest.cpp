// The segments a circle or arc may cost: the pen's own count while the
// shape shows whole, a cap by what the visible area can show, and a budget
// for one paint after which curves take the coarse count.
#include <gtest/gtest.h>

#include <vector>

#include "tests/board/BoardTestSupport.h"
#include "board/elements/ArcElem.h"
#include "board/elements/CircleElem.h"
#include "board/elements/CurveBudget.h"

namespace {

using boardtest::PenLog;
using boardtest::RecordingPen;

TEST(CurveBudget, GrantsThePensCountUpToWhatTheVisibleAreaShows)
{
    const RECT page = board::MakeRect(0, 0, 1024, 768);  // diagonal 1280
    struct Case {
        const char* name;
        int32_t wanted;
        int32_t radius;
        const RECT* visible;
        int32_t granted;
    };
    const Case cases[] = {
        {"small circle, visible", 30, 10, &page, 30},
        {"small circle, area unknown", 30, 10, nullptr, 30},
        // pi x 2 x 300 / 2 = 942.5 (rounded up to an even count): the finest
        // pen asks for 1800.
        {"finest pen on a circle that shows whole", 1800, 300, &page, 944},
        // pi x 1280 / 2 = 2010.6, however large the circle.
        {"huge circle", 65536, 30000, &page, 2012},
        {"huge circle, area unknown", 65536, 30000, nullptr, 65536},
        {"never below the coarse count", 100, 5, &page, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CurveBudget::Grant(c.wanted, c.radius, c.visible), c.granted);
    }
    const RECT empty = board::MakeRect(0, 0, 0, 0);
    EXPECT_EQ(CurveBudget::Grant(65536, 30000, &empty), CurveBudget::kCoarseSegmentsPerTurn);
}

// A file may hold thousands of circles of the largest radius with the finest
// pen: one paint of them all draws a bounded number of segments.
TEST(CurveBudget, OnePaintOfHugeCurvesDrawsABoundedNumberOfSegments)
{
    auto log = std::make_shared<PenLog>();
    RecordingPen pen(1, false, log);
    std::vector<RefPtr<IDrawElem>> shapes;
    constexpr int kShapes = 500;
    for (int i = 0; i < kShapes; ++i) {
        if (i % 2) {
            RefPtr<CircleElem> circle = MakeRef<CircleElem>();
            circle->SetPen(&pen);
            circle->Init(BoardPoint{i, i, 0}, BoardPoint{i + (3 << 20), i, 0});
            shapes.push_back(circle);
        } else {
            RefPtr<ArcElem> arc = MakeRef<ArcElem>();
            arc->SetPen(&pen);
            arc->Init(BoardPoint{i, i, 0}, 3 << 20, 10.0f, 5.0f);  // nearly a whole turn
            shapes.push_back(arc);
        }
    }
    {
        const CurveBudget::Paint paint;
        const CurveBudget::Paint nested;  // a page drawn inside another paint shares its budget
        for (const auto& shape : shapes)
            shape->Draw(nullptr);
    }
    const size_t perShapeOverhead = 4;
    EXPECT_LE(log->segments.size(), static_cast<size_t>(CurveBudget::kSegmentsPerPaint) +
                                        kShapes * (CurveBudget::kCoarseSegmentsPerTurn + perShapeOverhead));
    EXPECT_GE(log->segments.size(), static_cast<size_t>(kShapes) * 2) << "every shape is still drawn";

    // Outside a paint (a lone element drawn by a tool), only the pen counts.
    log->segments.clear();
    shapes[1]->Draw(nullptr);
    EXPECT_EQ(log->segments.size(), 65536u + 4);
    // A new paint has its whole budget again.
    log->segments.clear();
    {
        const CurveBudget::Paint paint;
        shapes[1]->Draw(nullptr);
    }
    EXPECT_EQ(log->segments.size(), 65536u + 4);
}

}  // namespace
