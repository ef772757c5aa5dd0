#include "board/elements/LineElem.h"

#include "board/common/StoredValues.h"
#include "board/elements/HitTests.h"

void DrawEdgeThereAndBack(SegmentRun& run, const BoardPoint& a, const BoardPoint& b) {
  run.First(a);
  run.Segment(a, b);
  run.Last(b);
  run.First(b);
  run.Segment(b, a);
  run.Last(a);
}

void LineElem::Init(const BoardPoint& start, const BoardPoint& end) {
  start_ = start;
  end_ = end;
  RecomputeId();
}

bool LineElem::HitTest(const HitRegion* region) const { return SegmentHitsBox(start_, end_, *region); }

void LineElem::WriteShape(TaggedStream& stream) const {
  WriteTaggedPoint(stream, start_);
  WriteTaggedPoint(stream, end_);
}

void LineElem::ReadShape(TaggedStream& stream) {
  ReadStoredPoint(stream, start_);
  CheckReading(stream);
  ReadStoredPoint(stream, end_);
}

bool LineElem::SameShape(const ShapeElem& other) const {
  const auto& line = static_cast<const LineElem&>(other);
  return start_ == line.start_ && end_ == line.end_;
}

void LineElem::DrawOutline(IDrawPen& pen, IDrawCanvas* canvas) const {
  SegmentRun run(pen, canvas);
  DrawEdgeThereAndBack(run, start_, end_);
}

RECT LineElem::ShapeBounds() const { return board::RectFromCorners(start_.x, start_.y, end_.x, end_.y); }
