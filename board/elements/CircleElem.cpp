#include "board/elements/CircleElem.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "board/common/StoredValues.h"
#include "board/elements/CurveBudget.h"
#include "board/elements/HitTests.h"

namespace {

constexpr double kPi = 3.1415926535;
constexpr int32_t kFixedSegmentsPerTurn = 64;
constexpr int32_t kMinSegmentsPerTurn = 2;
// Segments of a pixel or two even on a circle far larger than the screen: a
// radius a file may hold with a fine pen would otherwise be drawn as tens of
// millions of segments at every paint.
constexpr int32_t kMaxSegmentsPerTurn = 1 << 16;
// How far past the visible area a pen's line may still show.
constexpr int32_t kReachSlackPixels = 2;
// A run over part of the outline takes at least this many segments per turn.
constexpr int32_t kMinRunSegmentsPerTurn = 8;

// floor(sqrt(dx^2 + dy^2)), exact while the squares fit in 64 bits.
int32_t WholeDistance(const BoardPoint& a, const BoardPoint& b)
{
    const int64_t dx = int64_t{b.x} - a.x;
    const int64_t dy = int64_t{b.y} - a.y;
    const double distance =
        std::floor(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
    if (distance >= std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    auto r = static_cast<int64_t>(distance);
    constexpr int64_t kExactLimit = int64_t{1} << 31;
    if (dx > -kExactLimit && dx < kExactLimit && dy > -kExactLimit && dy < kExactLimit) {
        const uint64_t squares = static_cast<uint64_t>(dx * dx) + static_cast<uint64_t>(dy * dy);
        while (r > 0 && static_cast<uint64_t>(r * r) > squares)
            --r;
        while (static_cast<uint64_t>((r + 1) * (r + 1)) <= squares)
            ++r;
    }
    return static_cast<int32_t>(r);
}

}  // namespace

int32_t SegmentsPerTurn(const IDrawPen& pen, int32_t radius)
{
    const int32_t lineWidth = pen.GetLineWidth();
    if (pen.UsesFixedSegments() || lineWidth <= 0)
        return kFixedSegmentsPerTurn;
    const int64_t n = 2 * ((6 * int64_t{radius}) / lineWidth);
    return static_cast<int32_t>(std::clamp<int64_t>(n, kMinSegmentsPerTurn, kMaxSegmentsPerTurn));
}

BoardPoint PointOnCircle(const BoardPoint& centre, int32_t radius, double angleRadians)
{
    const auto dx = static_cast<int64_t>(std::trunc(radius * std::cos(angleRadians)));
    const auto dy = static_cast<int64_t>(std::trunc(radius * std::sin(angleRadians)));
    return BoardPoint{static_cast<int32_t>(centre.x + dx), static_cast<int32_t>(centre.y + dy),
                      centre.pressure};
}

RECT DiscBounds(const BoardPoint& centre, int32_t radius)
{
    auto clamp = [](int64_t v) {
        return static_cast<int32_t>(
            std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    };
    return board::MakeRect(clamp(int64_t{centre.x} - radius), clamp(int64_t{centre.y} - radius),
                           clamp(int64_t{centre.x} + radius), clamp(int64_t{centre.y} + radius));
}

void ReadStoredRadius(TaggedStream& stream, int32_t& radius)
{
    ReadTaggedInt(stream, radius);
    CheckStoredRange(radius, 0, kMaxStoredRadius, "Radius");
}

void CircleElem::Init(const BoardPoint& centre, const BoardPoint& rim)
{
    m_centre = centre;
    m_radius = WholeDistance(centre, rim);
    RecomputeId();
}

bool CircleElem::HitTest(const HitRegion* region) const
{
    return DiscHitsBox(m_centre, m_radius, *region);
}

void CircleElem::Tessellate(IDrawCanvas* canvas, int32_t n) const
{
    if (GetPen())
        TessellateWith(*GetPen(), canvas, n);
}

void CircleElem::TessellateWith(IDrawPen& pen, IDrawCanvas* canvas, int32_t n) const
{
    n = std::clamp(n, kMinSegmentsPerTurn, kMaxSegmentsPerTurn);
    const int32_t half = n / 2;
    // p[n] is p[0] again; the run-on segments use p[1] and p[2] (p[2] is p[0]
    // when n is 2).
    auto point = [&](int64_t i) {
        return PointOnCircle(m_centre, m_radius, static_cast<double>(i % n) * kPi / half);
    };
    SegmentRun run(pen, canvas);
    const BoardPoint first = point(0);
    run.First(first);
    BoardPoint previous = first;
    for (int64_t i = 1; i <= n; ++i) {
        const BoardPoint next = point(i);
        run.Segment(previous, next);
        previous = next;
    }
    const BoardPoint second = point(1);
    const BoardPoint third = point(2);
    run.Segment(first, second);
    run.Segment(second, third);
    run.Last(third);
}

void CircleElem::WriteShape(TaggedStream& stream) const
{
    WriteTaggedPoint(stream, m_centre);
    WriteTaggedInt(stream, m_radius);
}

void CircleElem::ReadShape(TaggedStream& stream)
{
    ReadStoredPoint(stream, m_centre);
    CheckReading(stream);
    ReadStoredRadius(stream, m_radius);
}

bool CircleElem::SameShape(const ShapeElem& other) const
{
    const auto& circle = static_cast<const CircleElem&>(other);
    return m_centre == circle.m_centre && m_radius == circle.m_radius;
}

void CircleElem::DrawOutline(IDrawPen& pen, IDrawCanvas* canvas) const
{
    const int32_t wanted = SegmentsPerTurn(pen, m_radius);
    RECT visible;
    if (!CurveBudget::VisibleArea(canvas, visible)) {
        TessellateWith(pen, canvas, CurveBudget::Grant(wanted, m_radius, nullptr));
        return;
    }
    const int32_t reach = std::max(pen.GetLineWidth(), 0) + kReachSlackPixels;
    board::InflateRect(visible, reach, reach);
    const RECT disc = DiscBounds(m_centre, m_radius);
    RECT overlap;
    if (board::IntersectRect(overlap, disc, visible) && board::SameRect(overlap, disc)) {
        // Shown whole: the outline as the pen asks for it, capped by its size.
        TessellateWith(pen, canvas, CurveBudget::Grant(wanted, m_radius, &visible));
        return;
    }
    const std::vector<AngleRange> shown = ShownArcs(visible);
    if (shown.empty())
        return;  // the outline passes outside all the canvas shows
    double shownTurns = 0;
    for (const AngleRange& range : shown)
        shownTurns += (range.to - range.from) / (2 * kPi);
    const int32_t n =
        std::max(CurveBudget::Grant(wanted, m_radius, &visible, shownTurns), kMinRunSegmentsPerTurn);
    const int32_t half = n / 2;
    const double step = kPi / half;
    // The vertices of the whole outline, so that a run lies on it exactly.
    auto point = [&](int64_t i) {
        return PointOnCircle(m_centre, m_radius, static_cast<double>(((i % n) + n) % n) * kPi / half);
    };
    for (const AngleRange& range : shown) {
        // A segment more on each side, so that the pen's ends lie outside the view.
        const auto from = static_cast<int64_t>(std::floor(range.from / step)) - 1;
        const auto to = static_cast<int64_t>(std::ceil(range.to / step)) + 1;
        if (to - from >= n) {
            TessellateWith(pen, canvas, n);
            return;
        }
        SegmentRun run(pen, canvas);
        BoardPoint previous = point(from);
        run.First(previous);
        for (int64_t i = from + 1; i <= to; ++i) {
            const BoardPoint next = point(i);
            run.Segment(previous, next);
            previous = next;
        }
        run.Last(previous);
    }
}

std::vector<CircleElem::AngleRange> CircleElem::ShownArcs(const RECT& area) const
{
    // Where the outline crosses the lines through the area's edges, in the
    // angles PointOnCircle takes (0 to 2 pi); then the stretches between
    // them that lie inside.
    const double r = m_radius;
    std::vector<double> angles{0, 2 * kPi};
    const auto normalised = [](double a) { return a < 0 ? a + 2 * kPi : a; };
    for (const int32_t x : {area.left, area.right}) {
        const double c = (static_cast<double>(x) - m_centre.x) / r;
        if (c >= -1 && c <= 1) {
            angles.push_back(std::acos(c));
            angles.push_back(2 * kPi - std::acos(c));
        }
    }
    for (const int32_t y : {area.top, area.bottom}) {
        const double s = (static_cast<double>(y) - m_centre.y) / r;
        if (s >= -1 && s <= 1) {
            angles.push_back(normalised(std::asin(s)));
            angles.push_back(normalised(kPi - std::asin(s)));
        }
    }
    std::sort(angles.begin(), angles.end());
    std::vector<AngleRange> shown;
    for (size_t i = 0; i + 1 < angles.size(); ++i) {
        const double from = angles[i];
        const double to = angles[i + 1];
        if (to <= from)
            continue;
        const double middle = (from + to) / 2;
        const double x = m_centre.x + r * std::cos(middle);
        const double y = m_centre.y + r * std::sin(middle);
        if (x < area.left || x > area.right || y < area.top || y > area.bottom)
            continue;
        if (!shown.empty() && shown.back().to == from)
            shown.back().to = to;
        else
            shown.push_back({from, to});
    }
    // A stretch through angle 0 is one run.
    if (shown.size() > 1 && shown.front().from == 0 && shown.back().to == 2 * kPi) {
        shown.front().from = shown.back().from - 2 * kPi;
        shown.pop_back();
    }
    return shown;
}

RECT CircleElem::ShapeBounds() const
{
    return DiscBounds(m_centre, m_radius);
}
