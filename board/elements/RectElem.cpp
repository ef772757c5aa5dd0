#include "board/elements/RectElem.h"

#include <algorithm>

#include "board/common/StoredValues.h"
#include "board/elements/HitTests.h"
#include "board/elements/LineElem.h"

void RectElem::Init(const BoardPoint& a, const BoardPoint& b) {
  // The mean in 64 bits: two large pressures must not overflow.
  const auto mean = static_cast<int32_t>((int64_t{a.pressure} + b.pressure) / 2);
  corners_[0] = a;
  corners_[1] = BoardPoint{a.x, b.y, mean};
  corners_[2] = b;
  corners_[3] = BoardPoint{b.x, a.y, mean};
  RecomputeId();
}

bool RectElem::HitTest(const HitRegion* region) const {
  const BoardPoint& a = corners_[0];
  const BoardPoint& b = corners_[2];
  return BoxHitsBox(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y),
                    *region);
}

void RectElem::WriteShape(TaggedStream& stream) const {
  for (const BoardPoint& corner : corners_) WriteTaggedPoint(stream, corner);
}

void RectElem::ReadShape(TaggedStream& stream) {
  for (BoardPoint& corner : corners_) {
    CheckReading(stream);
    ReadStoredPoint(stream, corner);
  }
}

bool RectElem::SameShape(const ShapeElem& other) const {
  const auto& rect = static_cast<const RectElem&>(other);
  return std::equal(std::begin(corners_), std::end(corners_), std::begin(rect.corners_));
}

void RectElem::DrawOutline(IDrawPen& pen, IDrawCanvas* canvas) const {
  SegmentRun run(pen, canvas);
  for (int side = 0; side < kCornerCount; ++side) {
    DrawEdgeThereAndBack(run, corners_[side], corners_[(side + 1) % kCornerCount]);
  }
}

RECT RectElem::ShapeBounds() const {
  return board::RectFromCorners(corners_[0].x, corners_[0].y, corners_[2].x, corners_[2].y);
}
