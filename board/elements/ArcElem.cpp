#include "board/elements/ArcElem.h"

#include <cmath>

#include "board/common/StoredValues.h"
#include "board/elements/CircleElem.h"
#include "board/elements/HitTests.h"

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;
constexpr float kFullTurnDegrees = 360.0f;

}  // namespace

void ArcElem::Init(const BoardPoint& centre, int32_t radius, float startDegrees, float endDegrees) {
  centre_ = centre;
  radius_ = radius;
  startDegrees_ = startDegrees;
  endDegrees_ = endDegrees;
  RecomputeId();
}

bool ArcElem::HitTest(const HitRegion* region) const { return DiscHitsBox(centre_, radius_, *region); }

void ArcElem::Tessellate(IDrawCanvas* canvas, int32_t n) const {
  if (GetPen()) TessellateWith(*GetPen(), canvas, n);
}

void ArcElem::TessellateWith(IDrawPen& pen, IDrawCanvas* canvas, int32_t n) const {
  float sweep = endDegrees_ - startDegrees_;
  if (sweep < 0) sweep += kFullTurnDegrees;
  // In 64 bits: a whole-degree sweep times the segments per turn. Angles
  // that are not finite never get here (the reader refuses them), but an
  // arc made in the program is guarded the same way.
  const double wholeSweep = std::isfinite(sweep) ? std::trunc(static_cast<double>(sweep)) : 0.0;
  const int64_t segments = static_cast<int64_t>(wholeSweep) * n / static_cast<int64_t>(kFullTurnDegrees);
  const float from = (kFullTurnDegrees - endDegrees_) * kRadiansPerDegree;
  const float to = (kFullTurnDegrees - endDegrees_ + sweep) * kRadiansPerDegree;

  SegmentRun run(pen, canvas);
  const BoardPoint first = PointOnCircle(centre_, radius_, from);
  run.First(first);
  if (segments <= 0) {
    run.Last(first);
    return;
  }
  const float step = (to - from) / static_cast<float>(segments);
  BoardPoint previous = first;
  for (int64_t i = 1; i <= segments; ++i) {
    const float angle = i == segments ? to : from + static_cast<float>(i) * step;
    const BoardPoint next = PointOnCircle(centre_, radius_, angle);
    run.Segment(previous, next);
    previous = next;
  }
  run.Last(previous);
}

void ArcElem::WriteShape(TaggedStream& stream) const {
  WriteTaggedPoint(stream, centre_);
  WriteTaggedInt(stream, radius_);
  WriteTaggedFloat(stream, startDegrees_);
  WriteTaggedFloat(stream, endDegrees_);
}

void ArcElem::ReadShape(TaggedStream& stream) {
  ReadStoredPoint(stream, centre_);
  CheckReading(stream);
  ReadStoredRadius(stream, radius_);
  CheckReading(stream);
  ReadTaggedFloat(stream, startDegrees_);
  CheckStoredAngle(startDegrees_, "Start angle");
  CheckReading(stream);
  ReadTaggedFloat(stream, endDegrees_);
  CheckStoredAngle(endDegrees_, "End angle");
}

bool ArcElem::SameShape(const ShapeElem& other) const {
  const auto& arc = static_cast<const ArcElem&>(other);
  return centre_ == arc.centre_ && radius_ == arc.radius_ && startDegrees_ == arc.startDegrees_ &&
         endDegrees_ == arc.endDegrees_;
}

void ArcElem::DrawOutline(IDrawPen& pen, IDrawCanvas* canvas) const {
  TessellateWith(pen, canvas, SegmentsPerTurn(pen, radius_));
}

RECT ArcElem::ShapeBounds() const { return DiscBounds(centre_, radius_); }
