#include "board/elements/CircleElem.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "board/common/StoredValues.h"
#include "board/elements/HitTests.h"

namespace {

constexpr double kPi = 3.1415926535;
constexpr int32_t kFixedSegmentsPerTurn = 64;
constexpr int32_t kMinSegmentsPerTurn = 2;
// Segments of a pixel or two even on a circle far larger than the screen: a
// radius a file may hold with a fine pen would otherwise be drawn as tens of
// millions of segments at every paint.
constexpr int32_t kMaxSegmentsPerTurn = 1 << 16;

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
    TessellateWith(pen, canvas, SegmentsPerTurn(pen, m_radius));
}

RECT CircleElem::ShapeBounds() const
{
    return DiscBounds(m_centre, m_radius);
}
