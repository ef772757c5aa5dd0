#include "board/elements/HandwriteElem.h"

#include <algorithm>
#include <cstring>

#include "board/elements/HitTests.h"
#include "board/pens/DrawPenRegistry.h"
#include "board/stream/ApErrorCodes.h"
#include "board/stream/CApException.h"

namespace {

// Room for a typical stroke made by the tool; a stroke read from a file
// grows by appending, whatever count it claims.
constexpr size_t kReservedStrokes = 64;

}  // namespace

HandwriteElem::HandwriteElem() : bounds_(board::MakeRect(0, 0, 0, 0)) { strokes_.reserve(kReservedStrokes); }

bool HandwriteElem::Equals(const IDrawElem& other) const {
  if (std::strcmp(GetName(), other.GetName()) != 0) return false;
  const auto* handwrite = dynamic_cast<const HandwriteElem*>(&other);
  if (handwrite == nullptr) return false;
  if (pen_ && handwrite->pen_) {
    if (!handwrite->pen_->Equals(*pen_)) return false;
  } else if (pen_ || handwrite->pen_) {
    return false;
  }
  if (handwrite->strokes_.size() < strokes_.size()) return false;
  return std::equal(strokes_.begin(), strokes_.end(), handwrite->strokes_.begin());
}

RefPtr<IDrawElem> HandwriteElem::Clone() const { return MakeRef<HandwriteElem>(); }

void HandwriteElem::Draw(IDrawCanvas* canvas) const {
  if (!pen_) return;
  pen_->BeginDraw();
  for (const HandwriteStroke& stroke : strokes_) pen_->DrawSegment(canvas, stroke);
  pen_->EndDraw();
}

void HandwriteElem::GetBounds(RECT* out) const { *out = bounds_; }

bool HandwriteElem::HitTest(const HitRegion* region) const {
  return std::any_of(strokes_.begin(), strokes_.end(), [region](const HandwriteStroke& stroke) {
    return SegmentHitsBox(stroke.from, stroke.to, *region);
  });
}

void HandwriteElem::Write(TaggedStream& stream) const {
  if (!pen_) throw CApException(kErrSystemInternal, "null IDrawPen in HandwriteElem");
  WriteDrawPen(stream, *pen_);
  WriteTaggedUInt(stream, id_);
  CheckWriting(stream);
  WriteTaggedUInt(stream, static_cast<uint32_t>(strokes_.size()));
  for (const HandwriteStroke& stroke : strokes_) {
    CheckWriting(stream);
    WriteTaggedStroke(stream, stroke);
  }
}

void HandwriteElem::Read(TaggedStream& stream) {
  pen_ = ReadDrawPen(stream);
  CheckReading(stream);
  ReadTaggedUInt(stream, id_);
  CheckReading(stream);
  uint32_t count = 0;
  ReadTaggedUInt(stream, count);
  // The count is not trusted for sizing: each stroke must arrive before it
  // takes room.
  strokes_.clear();
  for (uint32_t i = 0; i < count; ++i) {
    CheckReading(stream);
    HandwriteStroke stroke;
    ReadTaggedStroke(stream, stroke);
    strokes_.push_back(std::move(stroke));
  }
  ComputeBounds();
}

void HandwriteElem::SetPen(const IDrawPen* pen) { pen_ = pen ? pen->Clone() : nullptr; }

void HandwriteElem::ComputeId() {
  id_ = 0;
  id_ = ComputeElementId(*this);
}

void HandwriteElem::ComputeBounds() {
  RECT bounds = board::MakeRect(0, 0, 0, 0);
  const int32_t lineWidth = pen_ ? pen_->GetLineWidth() : 0;
  for (const HandwriteStroke& stroke : strokes_) {
    RECT segment = board::RectFromCorners(stroke.from.x, stroke.from.y, stroke.to.x, stroke.to.y);
    board::InflateRect(segment, lineWidth, lineWidth);
    board::UnionRect(bounds, bounds, segment);
  }
  bounds_ = bounds;
}
