/*
 * Draws, stores and compares an arc held as a centre, a radius and two angles in degrees. Painting
 * enters through DrawOutline, which settles a segment count per full turn, while Tessellate takes
 * that count from its caller. Both end in TessellateWith, which scales the count to the sweep and
 * feeds the points to a SegmentRun.
 */
#include "board/elements/ArcElem.h"

#include <cmath>

#include "board/common/StoredValues.h"
#include "board/elements/CircleElem.h"
#include "board/elements/CurveBudget.h"
#include "board/elements/HitTests.h"

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;
constexpr float kFullTurnDegrees = 360.0f;

}  // namespace

void ArcElem::Init(const BoardPoint& centre, int32_t radius, float startDegrees, float endDegrees)
{
    m_centre = centre;
    m_radius = radius;
    m_startDegrees = startDegrees;
    m_endDegrees = endDegrees;
    RecomputeId();
}

bool ArcElem::HitTest(const HitRegion* region) const
{
    return DiscHitsBox(m_centre, m_radius, *region);
}

void ArcElem::Tessellate(IDrawCanvas* canvas, int32_t n) const
{
    if (GetPen())
        TessellateWith(*GetPen(), canvas, n);
}

void ArcElem::TessellateWith(IDrawPen& pen, IDrawCanvas* canvas, int32_t n) const
{
    float sweep = m_endDegrees - m_startDegrees;
    // An arc from 350 to 10 has a difference of -340 and so a sweep of 20; equal angles give 0, a
    // single point and not a full circle.
    if (sweep < 0)
        sweep += kFullTurnDegrees;
    // In 64 bits: a whole-degree sweep times the segments per turn. Angles
    // that are not finite never get here (the reader refuses them), but an
    // arc made in the program is guarded the same way.
    const double wholeSweep = std::isfinite(sweep) ? std::trunc(static_cast<double>(sweep)) : 0.0;
    // Multiplies before dividing, so 90 degrees at 64 per turn gives 16, while 5 degrees gives 320
    // / 360, which is 0.
    const int64_t segments = static_cast<int64_t>(wholeSweep) * n / static_cast<int64_t>(kFullTurnDegrees);
    // PointOnCircle runs clockwise, so the stored angles are mirrored: an arc from 0 to 90 is
    // drawn from 270 to 360 degrees, starting at the top.
    const float from = (kFullTurnDegrees - m_endDegrees) * kRadiansPerDegree;
    const float to = (kFullTurnDegrees - m_endDegrees + sweep) * kRadiansPerDegree;

    SegmentRun run(pen, canvas);
    const BoardPoint first = PointOnCircle(m_centre, m_radius, from);
    run.First(first);
    if (segments <= 0) {
        run.Last(first);
        return;
    }
    const float step = (to - from) / static_cast<float>(segments);
    BoardPoint previous = first;
    for (int64_t i = 1; i <= segments; ++i) {
        // The last point takes `to` itself, so rounding in the steps cannot move the arc's end.
        const float angle = i == segments ? to : from + static_cast<float>(i) * step;
        const BoardPoint next = PointOnCircle(m_centre, m_radius, angle);
        run.Segment(previous, next);
        previous = next;
    }
    run.Last(previous);
}

void ArcElem::WriteShape(TaggedStream& stream) const
{
    WriteTaggedPoint(stream, m_centre);
    WriteTaggedInt(stream, m_radius);
    WriteTaggedFloat(stream, m_startDegrees);
    WriteTaggedFloat(stream, m_endDegrees);
}

void ArcElem::ReadShape(TaggedStream& stream)
{
    ReadStoredPoint(stream, m_centre);
    CheckReading(stream);
    ReadStoredRadius(stream, m_radius);
    CheckReading(stream);
    ReadTaggedFloat(stream, m_startDegrees);
    CheckStoredAngle(m_startDegrees, "Start angle");
    CheckReading(stream);
    ReadTaggedFloat(stream, m_endDegrees);
    CheckStoredAngle(m_endDegrees, "End angle");
}

bool ArcElem::SameShape(const ShapeElem& other) const
{
    const auto& arc = static_cast<const ArcElem&>(other);
    return m_centre == arc.m_centre && m_radius == arc.m_radius && m_startDegrees == arc.m_startDegrees &&
           m_endDegrees == arc.m_endDegrees;
}

void ArcElem::DrawOutline(IDrawPen& pen, IDrawCanvas* canvas) const
{
    RECT visible;
    const bool known = CurveBudget::VisibleArea(canvas, visible);
    // The budget is charged for a whole turn, however short the arc, and visible is passed only
    // when it was filled in.
    TessellateWith(pen, canvas,
                   CurveBudget::Grant(SegmentsPerTurn(pen, m_radius), m_radius, known ? &visible : nullptr));
}

RECT ArcElem::ShapeBounds() const
{
    return DiscBounds(m_centre, m_radius);
}
