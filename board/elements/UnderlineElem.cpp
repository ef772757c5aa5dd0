/*
 * Draws a wavy underline from two stored points and handles their storage, comparison and bounds.
 * Drawing orders the ends by x, cuts the length and feeds a SegmentRun one point every 4 pixels.
 * Hit testing and bounds work from the straight line between the stored points, not from the wave.
 */
#include "board/elements/UnderlineElem.h"

#include <cmath>
#include <utility>

#include "board/common/StoredValues.h"
#include "board/elements/HitTests.h"

namespace {

constexpr double kPi = 3.1415926535;
constexpr int64_t kWaveCutPx = 10;  // the length is cut down to a multiple of it
constexpr int64_t kWaveStepPx = 4;  // one point every 4 pixels
constexpr double kWaveAmplitudePx = 4.0;

}  // namespace

void UnderlineElem::Init(const BoardPoint& start, const BoardPoint& end)
{
    m_start = start;
    m_end = end;
    RecomputeId();
}

bool UnderlineElem::HitTest(const HitRegion* region) const
{
    return SegmentHitsBox(m_start, m_end, *region);
}

void UnderlineElem::WriteShape(TaggedStream& stream) const
{
    WriteTaggedPoint(stream, m_start);
    WriteTaggedPoint(stream, m_end);
}

void UnderlineElem::ReadShape(TaggedStream& stream)
{
    ReadStoredPoint(stream, m_start);
    CheckReading(stream);
    ReadStoredPoint(stream, m_end);
}

bool UnderlineElem::SameShape(const ShapeElem& other) const
{
    // The cast is unchecked: the caller must already know that `other` is an underline.
    const auto& underline = static_cast<const UnderlineElem&>(other);
    return m_start == underline.m_start && m_end == underline.m_end;
}

void UnderlineElem::DrawOutline(IDrawPen& pen, IDrawCanvas* canvas) const
{
    // The wave runs left to right whichever end was placed first.
    int64_t x0 = m_start.x, p0 = m_start.pressure;
    int64_t x1 = m_end.x, p1 = m_end.pressure;
    // Each pressure moves with its x; the row stays that of m_start.
    if (x0 > x1) {
        std::swap(x0, x1);
        std::swap(p0, p1);
    }
    const int32_t y = m_start.y;
    // From x 10 to 47 the length 37 becomes 30, and the last point falls at offset 28.
    const int64_t length = (x1 - x0) - (x1 - x0) % kWaveCutPx;
    // A wave of length 0 keeps the start pressure instead of dividing by 0.
    const double pressureStep = length > 0 ? static_cast<double>(p1 - p0) / static_cast<double>(length) : 0.0;
    // One full wave takes 2 * sqrt(200), about 28.3 pixels.
    const double k = kPi / std::sqrt(200.0);

    SegmentRun run(pen, canvas);
    BoardPoint p{static_cast<int32_t>(x0), y, static_cast<int32_t>(p0)};
    run.First(p);
    for (int64_t i = 0; i <= length; i += kWaveStepPx) {
        // Truncation goes towards zero, so -3.1 + 0.5 gives -2; offsets run from -3 to 4.
        const double offset = std::trunc(kWaveAmplitudePx * std::sin(kPi + static_cast<double>(i) * k) + 0.5);
        const BoardPoint q{static_cast<int32_t>(x0 + i),
                           static_cast<int32_t>(y + static_cast<int64_t>(offset)),
                           static_cast<int32_t>(
                               p0 + static_cast<int64_t>(std::trunc(static_cast<double>(i) * pressureStep)))};
        // At i = 0 the offset is 0, so the first segment starts and ends at the same point, even
        // for length 0.
        run.Segment(p, q);
        p = q;
    }
    run.Last(p);
}

RECT UnderlineElem::ShapeBounds() const
{
    return board::RectFromCorners(m_start.x, m_start.y, m_end.x, m_end.y);
}

void UnderlineElem::GrowBounds(RECT& bounds, int32_t lineWidth) const
{
    board::InflateRect(bounds, lineWidth, 2 * lineWidth);
}
