// What the shape elements hand to their pens, their bounds and their hit
// tests.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/board/BoardTestSupport.h"
#include "board/elements/ArcElem.h"
#include "board/elements/CircleElem.h"
#include "board/elements/HandwriteElem.h"
#include "board/elements/LineElem.h"
#include "board/elements/RectElem.h"
#include "board/elements/TextElem.h"
#include "board/elements/UnderlineElem.h"
#include "board/pens/DrawPenRegistry.h"

namespace {

using boardtest::PenLog;
using boardtest::RecordingPen;

// An element drawn with a RecordingPen of the given line width.
class Outline : public ::testing::Test {
protected:
    // The pen is a local that ends with this call. What a later Draw records is read through
    // m_log, which the fixture and the pen share.
    template <class Elem, class... Args>
    RefPtr<Elem> Make(int32_t lineWidth, bool fixedSegments, Args&&... args)
    {
        RefPtr<Elem> element = MakeRef<Elem>();
        RecordingPen pen(lineWidth, fixedSegments, m_log);
        element->SetPen(&pen);
        element->Init(std::forward<Args>(args)...);
        return element;
    }

    // Clears the segments but not the begin and end counts, which add up over the draws of one
    // test; a check for beginCount 1 therefore belongs after a single Draw. The result refers to
    // the log's own vector, so the next Draw replaces what an earlier one returned.
    const std::vector<HandwriteStroke>& Draw(const IDrawElem& element)
    {
        m_log->segments.clear();
        element.Draw(nullptr);
        EXPECT_EQ(m_log->beginCount, m_log->endCount);
        return m_log->segments;
    }

    std::shared_ptr<PenLog> m_log = std::make_shared<PenLog>();
};

HandwriteStroke S(BoardPoint from, BoardPoint to, int32_t position)
{
    return HandwriteStroke(kStrokeKindSegment, from, to, position);
}

// Every run starts with a first record and ends with a last record on one
// point, with middle records between.
void ExpectWellFormed(const std::vector<HandwriteStroke>& run)
{
    // Guards front() and back() against an empty run. A fatal failure here leaves only this
    // helper, not the calling test, so callers assert the run's size themselves before they index
    // into it.
    ASSERT_GE(run.size(), 2u);
    EXPECT_EQ(run.front().position, kStrokeFirst);
    EXPECT_EQ(run.front().from, run.front().to);
    EXPECT_EQ(run.back().position, kStrokeLast);
    EXPECT_EQ(run.back().from, run.back().to);
    for (const HandwriteStroke& s : run) {
        EXPECT_EQ(s.kind, kStrokeKindSegment);
        EXPECT_TRUE(s.text.IsEmpty());
    }
}

TEST_F(Outline, LineGoesThereAndBack)
{
    const BoardPoint a{1, 2, 30}, b{40, 50, 60};
    const auto line = Make<LineElem>(4, false, a, b);
    // Two runs, a to b and b to a. In each, the zero-length records at the ends carry the first
    // and last positions and the middle record carries the whole move. The begin count of 1 below
    // shows that both runs share one begin and end.
    const std::vector<HandwriteStroke> expected = {S(a, a, 0), S(a, b, 1), S(b, b, 2),
                                                   S(b, b, 0), S(b, a, 1), S(a, a, 2)};
    EXPECT_EQ(Draw(*line), expected);
    EXPECT_EQ(m_log->beginCount, 1);
}

TEST_F(Outline, RectangleCornersAndSides)
{
    const auto rect = Make<RectElem>(4, false, BoardPoint{10, 10, 3}, BoardPoint{20, 30, 6});
    // Corners go from the start down its column to the end's row, then to the end and back up. The
    // two mixed corners take the mean pressure, cut to a whole number: (3 + 6) / 2 = 4.
    const BoardPoint c[] = {{10, 10, 3}, {10, 30, 4}, {20, 30, 6}, {20, 10, 4}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rect->Corner(i), c[i]) << i;

    const auto& run = Draw(*rect);
    // Four sides of six records each, every side drawn there and back like a single line. The
    // exact size must hold before the loop below compares six records at an offset of side * 6.
    ASSERT_EQ(run.size(), 24u);
    for (int side = 0; side < 4; ++side) {
        const BoardPoint& a = c[side];
        // The modulo closes the outline: side 3 runs from corner 3 back to corner 0.
        const BoardPoint& b = c[(side + 1) % 4];
        const std::vector<HandwriteStroke> edge = {S(a, a, 0), S(a, b, 1), S(b, b, 2),
                                                   S(b, b, 0), S(b, a, 1), S(a, a, 2)};
        EXPECT_TRUE(std::equal(edge.begin(), edge.end(), run.begin() + side * 6)) << "side " << side;
    }
    // Negative pressures round toward zero.
    const auto negative = Make<RectElem>(4, false, BoardPoint{0, 0, -3}, BoardPoint{1, 1, 0});
    // (-3 + 0) / 2 is -1 by integer division; an arithmetic shift would give -2.
    EXPECT_EQ(negative->Corner(1).pressure, -1);
}

TEST_F(Outline, UnderlineWave)
{
    // L = 20: points every 4 pixels up to x = 20, on the start's row.
    const auto wave = Make<UnderlineElem>(4, false, BoardPoint{0, 100, 10}, BoardPoint{25, 300, 30});
    const auto& run = Draw(*wave);
    ExpectWellFormed(run);
    ASSERT_EQ(run.size(), 8u);  // first, six points (the first a zero-length segment), last
    const int32_t xs[] = {0, 4, 8, 12, 16, 20};
    // Half a wave spans sqrt(200), about 14.1 pixels. With the phase of pi, x = 4 gives 4 * sin =
    // -3.1, plus 0.5 is -2.6, truncated to -2, so y = 98. At x = 16 the wave has crossed the row:
    // 1.6 + 0.5 truncates to 2, so y = 102. Rounding to the nearest number would give -3 at x = 4,
    // so the truncation has to stay.
    const double k = 3.1415926535 / std::sqrt(200.0);
    for (int i = 0; i < 6; ++i) {
        const HandwriteStroke& s = run[1 + i];
        EXPECT_EQ(s.position, kStrokeMiddle);
        EXPECT_EQ(s.to.x, xs[i]);
        EXPECT_EQ(s.to.y,
                  100 + static_cast<int32_t>(std::trunc(4 * std::sin(3.1415926535 + xs[i] * k) + 0.5)));
        EXPECT_EQ(s.to.pressure, 10 + xs[i]);  // (30 - 10) / 20 per pixel
    }
    EXPECT_EQ(run[1].from, run[1].to);
    EXPECT_LT(run[2].to.y, 100);  // the wave rises first
    EXPECT_EQ(run.back().from, run[6].to);

    // Drawn from right to left: the same wave, still on the start's row.
    const auto reversed = Make<UnderlineElem>(4, false, BoardPoint{25, 100, 30}, BoardPoint{0, 7, 10});
    EXPECT_EQ(Draw(*reversed), Draw(*wave));
}

TEST_F(Outline, ShortUnderlinesDrawOnePointWithTheStartPressure)
{
    // Both lengths collapse to the start: the x of the end is not reached and its pressure of 99
    // must not show up. The middle record is still there, with zero length.
    for (int32_t length : {0, 9}) {
        SCOPED_TRACE(length);
        const BoardPoint start{50, 60, 7};
        const auto wave = Make<UnderlineElem>(4, false, start, BoardPoint{50 + length, 60, 99});
        const std::vector<HandwriteStroke> expected = {S(start, start, 0), S(start, start, 1),
                                                       S(start, start, 2)};
        EXPECT_EQ(Draw(*wave), expected);
    }
}

TEST_F(Outline, CircleSegmentCounts)
{
    struct Case {
        const char* name;
        int32_t lineWidth;
        bool fixed;
        int32_t radius;
        // The segments round the rim plus four: the first record, two segments that overlap the
        // beginning, and the last record.
        size_t records;
    };
    const Case cases[] = {
        {"fixed segments", 20, true, 50, 64 + 4},
        {"line width 4, radius 10", 4, false, 10, 30 + 4},
        {"radius 0", 4, false, 0, 2 + 4},
        {"narrower than the nib", 100, false, 5, 2 + 4},
        {"no line width", 0, false, 10, 64 + 4},
        // A radius a file may hold, with the finest pen: still a number of
        // segments that draws at every paint.
        {"radius 3 << 20, line width 1", 1, false, 3 << 20, 65536 + 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BoardPoint centre{100, 200, 9};
        // The second point only sets the radius, by its distance from the centre. Its pressure of
        // 0 is not used: the records below carry the centre's 9.
        const auto circle =
            Make<CircleElem>(c.lineWidth, c.fixed, centre, BoardPoint{100 + c.radius, 200, 0});
        EXPECT_EQ(circle->Radius(), c.radius);
        const auto& run = Draw(*circle);
        ExpectWellFormed(run);
        ASSERT_EQ(run.size(), c.records);
        const size_t n = c.records - 4;
        // Starts at the rightmost point, closes on it and runs on over two segments.
        const BoardPoint first{100 + c.radius, 200, 9};
        EXPECT_EQ(run[0].from, first);
        EXPECT_EQ(run[n].to, first);
        // With n segments, records 1 to n go round, n + 1 and n + 2 repeat records 1 and 2, and n
        // + 3 is the last. This holds down to n = 2, where the overlap is a whole second turn.
        EXPECT_EQ(run[n + 1], S(run[1].from, run[1].to, 1));
        EXPECT_EQ(run[n + 2], S(run[2].from, run[2].to, 1));
        EXPECT_EQ(run.back().from, run[2].to);
        // Each record must start where the one before it ended, so the rim has no gaps. The last
        // record is left out here, as its point is checked just above.
        for (size_t i = 1; i + 1 < run.size(); ++i)
            EXPECT_EQ(run[i].from, run[i - 1].to) << i;
    }
}

TEST_F(Outline, CirclePointsLieOnTheRim)
{
    // The offsets 30 and 40 give a radius of exactly 50, so no rounding of the radius blurs the
    // limits below.
    const auto circle = Make<CircleElem>(2, true, BoardPoint{7, -3, 1}, BoardPoint{37, 37, 0});
    ASSERT_EQ(circle->Radius(), 50);
    const auto& run = Draw(*circle);
    // Truncated toward the centre: within one pixel inside the rim.
    for (const HandwriteStroke& s : run) {
        const int64_t dx = s.to.x - 7, dy = s.to.y + 3;
        EXPECT_LE(dx * dx + dy * dy, 50 * 50);
        // Truncation may take almost a pixel off each axis, together up to about 1.41 in distance,
        // which is why the lower limit is 48 and not 49.
        EXPECT_GE(dx * dx + dy * dy, 48 * 48);
        EXPECT_EQ(s.to.pressure, 1);
    }
    // A quarter turn on is the bottom: page y grows downwards.
    EXPECT_EQ(run[1 + 16].from, (BoardPoint{7, 47, 1}));
}

TEST_F(Outline, ArcRuns)
{
    // 90 to 180 degrees, fixed segments: 16 segments from the left (end angle)
    // to the top (start angle).
    const auto quarter = Make<ArcElem>(2, true, BoardPoint{0, 0, 4}, 100, 90.0f, 180.0f);
    const auto& run = Draw(*quarter);
    ExpectWellFormed(run);
    // 90 * 64 / 360 = 16 segments. An arc stays open, so only the first and last records are
    // added, without the circle's two overlapping segments.
    ASSERT_EQ(run.size(), 16u + 2);
    // The single-precision degree factor leaves the ends a hair inside the rim.
    EXPECT_EQ(run.front().from, (BoardPoint{-99, 0, 4}));
    EXPECT_EQ(run.back().from, (BoardPoint{0, -99, 4}));
    for (size_t i = 1; i + 1 < run.size(); ++i)
        EXPECT_EQ(run[i].from, run[i - 1].to) << i;

    // 350 to 10 passes 360: a sweep of 20 degrees, 20 * 64 / 360 = 3 segments.
    const auto wrapped = Make<ArcElem>(2, true, BoardPoint{0, 0, 4}, 100, 350.0f, 10.0f);
    // 20 * 64 / 360 is 3.55, and the fraction is dropped.
    EXPECT_EQ(Draw(*wrapped).size(), 3u + 2);

    // No sweep: a single point in the start direction.
    const auto dot = Make<ArcElem>(2, true, BoardPoint{0, 0, 4}, 100, 90.0f, 90.0f);
    const BoardPoint top{0, -99, 4};
    // Unlike the short underline, an arc without a sweep has no middle record: the first is
    // followed directly by the last.
    const std::vector<HandwriteStroke> expected = {S(top, top, 0), S(top, top, 2)};
    EXPECT_EQ(Draw(*dot), expected);
    // Neither fixed segments nor a line width: 64 per turn.
    EXPECT_EQ(Draw(*Make<ArcElem>(0, false, BoardPoint{}, 100, 0.0f, 180.0f)).size(), 32u + 2);
}

TEST_F(Outline, HandwriteReplaysItsStrokes)
{
    RefPtr<HandwriteElem> handwrite = MakeRef<HandwriteElem>();
    // The first record already moves from 100 to 110, unlike those of the computed shapes. A
    // replay must pass it on unchanged, so the run is compared as a whole and not through
    // ExpectWellFormed, which would reject it.
    const std::vector<HandwriteStroke> strokes = {S({100, 100, 9}, {110, 100, 9}, 0),
                                                  S({110, 100, 9}, {120, 105, 9}, 1),
                                                  S({120, 105, 9}, {120, 105, 9}, 2)};
    for (const HandwriteStroke& s : strokes)
        handwrite->AddStroke(s);
    RecordingPen pen(6, true, m_log);
    handwrite->SetPen(&pen);
    EXPECT_EQ(Draw(*handwrite), strokes);
    EXPECT_EQ(m_log->beginCount, 1);
}

TEST(ElementBounds, GrowByTheLineWidthOfThePen)
{
    auto log = std::make_shared<PenLog>();
    RecordingPen pen(6, false, log);
    // Gives each shape the same pen of width 6, so the boxes below differ only by how the shape
    // uses that width.
    auto with = [&](auto element, auto&&... args) {
        element->SetPen(&pen);
        element->Init(args...);
        RECT r;
        element->GetBounds(&r);
        return r;
    };
    using board::MakeRect;
    using board::SameRect;
    // The points are given end first, and the box is still ordered: 10 - 6 = 4, 20 - 6 = 14, 30 +
    // 6 = 36 and 40 + 6 = 46.
    EXPECT_TRUE(SameRect(with(MakeRef<LineElem>(), BoardPoint{30, 40, 0}, BoardPoint{10, 20, 0}),
                         MakeRect(4, 14, 36, 46)));
    EXPECT_TRUE(SameRect(with(MakeRef<RectElem>(), BoardPoint{30, 20, 0}, BoardPoint{10, 40, 0}),
                         MakeRect(4, 14, 36, 46)));
    // The wave needs more room in height than a straight line: 12 above and below (20 - 12 = 8, 40
    // + 12 = 52), but only 6 at the sides.
    EXPECT_TRUE(SameRect(with(MakeRef<UnderlineElem>(), BoardPoint{30, 40, 0}, BoardPoint{10, 20, 0}),
                         MakeRect(4, 8, 36, 52)));
    // The offsets 3 and 4 give a radius of 5, and 5 + 6 = 11 on every side.
    EXPECT_TRUE(SameRect(with(MakeRef<CircleElem>(), BoardPoint{0, 0, 0}, BoardPoint{3, 4, 0}),
                         MakeRect(-11, -11, 11, 11)));
    // The sweep is only 10 degrees, yet the bounds are those of the full circle.
    EXPECT_TRUE(
        SameRect(with(MakeRef<ArcElem>(), BoardPoint{0, 0, 0}, 5, 10.0f, 20.0f), MakeRect(-11, -11, 11, 11)));

    RefPtr<HandwriteElem> handwrite = MakeRef<HandwriteElem>();
    handwrite->SetPen(&pen);
    handwrite->AddStroke(S({10, 10, 0}, {20, 5, 0}, 0));
    handwrite->AddStroke(S({40, 50, 0}, {40, 50, 0}, 2));
    // The strokes are added one by one and the box is then computed from their points: x from 10
    // to 40 and y from 5 to 50, each grown by 6.
    handwrite->ComputeBounds();
    RECT r;
    handwrite->GetBounds(&r);
    EXPECT_TRUE(SameRect(r, MakeRect(4, -1, 46, 56)));

    // A text box has no pen width to add. The negative width extends to the left of the position,
    // so x runs from 10 - 30 = -20 to 10.
    TextElem text(BoardPoint{10, 20, 0}, -30, 16, L"x", 12, L"Arial", 0, 0, 0);
    text.GetBounds(&r);
    EXPECT_TRUE(SameRect(r, MakeRect(-20, 20, 10, 36)));
}

// The region is a centre followed by half its width and half its height: {5, 9, 2, 4} covers x 3
// to 7 and y 5 to 13.
struct HitCase {
    const char* name;
    HitRegion region;
    bool hit;
};

template <class Elem, class... Args>
RefPtr<Elem> Shape(Args&&... args)
{
    RefPtr<Elem> element = MakeRef<Elem>();
    element->SetPen(DrawPenRegistry::Instance().CreatePen("brushpen").Get());
    element->Init(std::forward<Args>(args)...);
    return element;
}

void ExpectHits(const IDrawElem& element, std::initializer_list<HitCase> cases)
{
    for (const HitCase& c : cases)
        EXPECT_EQ(element.HitTest(&c.region), c.hit) << element.GetName() << ": " << c.name;
}

// Regions built from these limits have edges outside 32 bits: kMin - kMax is -4294967295. The hit
// tests must widen the numbers before they add or subtract.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

TEST(HitTests, Segments)
{
    // The line counts as having no thickness, whatever its pen: a region whose top edge is at 6
    // misses the line at y = 5, while touching it is a hit.
    const auto line = Shape<LineElem>(BoardPoint{0, 5, 0}, BoardPoint{10, 5, 0});
    ExpectHits(*line, {{"top edge on the line", {5, 9, 2, 4}, true},
                       {"just below", {5, 9, 2, 3}, false},
                       {"beyond the end", {14, 5, 3, 3}, false},
                       {"at the end", {13, 5, 3, 3}, true},
                       {"huge region", {0, 0, kMax, kMax}, true},
                       {"far corner of the plane", {kMin, kMin, kMax, 0}, false}});
    const auto diagonal = Shape<LineElem>(BoardPoint{0, 0, 0}, BoardPoint{100, 100, 0});
    // {60, 40, 10, 10} reaches the diagonal only with its corner at (50, 50), and that is enough.
    // With half sides of 5 the nearest corner is (55, 45), which is off the line.
    ExpectHits(*diagonal, {{"on the diagonal", {50, 50, 0, 0}, true},
                           {"beside the diagonal", {60, 40, 5, 5}, false},
                           {"touching the diagonal", {60, 40, 10, 10}, true}});
    // The underline is tested as its straight segment, zero length included.
    const auto dot = Shape<UnderlineElem>(BoardPoint{7, 7, 0}, BoardPoint{7, 7, 0});
    ExpectHits(*dot, {{"on the point", {7, 7, 0, 0}, true}, {"next to it", {9, 7, 1, 1}, false}});
}

TEST(HitTests, RectanglesCountTheirInside)
{
    const auto rect = Shape<RectElem>(BoardPoint{0, 0, 0}, BoardPoint{100, 100, 0});
    // Here a shared edge is no hit, unlike for lines: 105 - 5 = 100 only touches the right side,
    // while 104 - 5 = 99 overlaps it by one. A region without area overlaps nothing, even inside.
    ExpectHits(*rect, {{"inside, away from the outline", {50, 50, 5, 5}, true},
                       {"sharing only the right edge", {105, 50, 5, 5}, false},
                       {"overlapping the right edge", {104, 50, 5, 5}, true},
                       {"outside", {200, 200, 5, 5}, false},
                       {"empty region inside", {50, 50, 0, 0}, false}});
    const auto flat = Shape<RectElem>(BoardPoint{0, 10, 0}, BoardPoint{100, 10, 0});
    // The region reaches across the whole line, but a rectangle without height has no inside to
    // overlap.
    ExpectHits(*flat, {{"zero height is never hit", {50, 10, 50, 50}, false}});
}

TEST(HitTests, DiscsCountTheirInside)
{
    // The region ends at (1, 1), the corner nearest the centre (4, 4): 3 * 3 + 3 * 3 = 18 against
    // a squared radius of 25. With the centre at (5, 5) below it is 16 + 16 = 32.
    ExpectHits(*Shape<CircleElem>(BoardPoint{4, 4, 0}, BoardPoint{9, 4, 0}),
               {{"corner distance 18 within 25", {0, 0, 1, 1}, true}});
    ExpectHits(*Shape<CircleElem>(BoardPoint{5, 5, 0}, BoardPoint{10, 5, 0}),
               {{"corner distance 32 beyond 25", {0, 0, 1, 1}, false},
                {"beside, within the radius", {5, 11, 1, 1}, true},
                {"beside, beyond the radius", {5, 12, 1, 0}, false}});
    // The squared distance to (kMax, kMax) is about 9.2e18, just within a signed 64-bit number.
    // The huge region ends at kMin + kMax = -1 on both axes, close enough to the centre to be hit.
    ExpectHits(*Shape<CircleElem>(BoardPoint{0, 0, 0}, BoardPoint{1000, 0, 0}),
               {{"small region deep inside", {10, 10, 1, 1}, true},
                {"huge distances", {kMax, kMax, 0, 0}, false},
                {"huge region", {kMin, kMin, kMax, kMax}, true}});
    // An arc is hit as its whole disc.
    ExpectHits(*Shape<ArcElem>(BoardPoint{0, 0, 0}, 100, 0.0f, 90.0f),
               {{"the empty part of the circle", {-50, 50, 2, 2}, true}, {"outside", {150, 0, 2, 2}, false}});
}

TEST(HitTests, TextAndHandwrite)
{
    // The box covers x 10 to 40 and y 20 to 36. A region ending at 8 + 2 = 10 only shares its left
    // edge and misses; one ending at 11 overlaps.
    const TextElem text(BoardPoint{10, 20, 0}, 30, 16, L"x", 12, L"Arial", 0, 0, 0);
    ExpectHits(text, {{"inside", {20, 25, 1, 1}, true},
                      {"only along the left edge", {8, 25, 2, 2}, false},
                      {"over the left edge", {9, 25, 2, 2}, true}});
    // 40 - 30 = 10 and 36 - 16 = 20, so the negative sizes describe the same box as above.
    const TextElem inverted(BoardPoint{40, 36, 0}, -30, -16, L"x", 12, L"Arial", 0, 0, 0);
    ExpectHits(inverted, {{"inside the normalised box", {20, 25, 1, 1}, true}});

    // The hollow region lies inside the box around both strokes but touches neither segment, so a
    // test against the bounds alone would wrongly hit.
    HandwriteElem handwrite;
    handwrite.AddStroke(S({0, 0, 0}, {10, 0, 0}, 0));
    handwrite.AddStroke(S({10, 0, 0}, {10, 10, 0}, 1));
    ExpectHits(handwrite, {{"on the second segment", {11, 5, 1, 1}, true},
                           {"in the corner's hollow", {3, 7, 2, 2}, false}});
}

}  // namespace
