#include "board/elements/ShapeElem.h"

#include <cstring>
#include <string>
#include <typeinfo>

#include "board/pens/DrawPenRegistry.h"
#include "board/stream/ApErrorCodes.h"
#include "board/stream/CApException.h"

void ShapeElem::SetPen(const IDrawPen* pen) {
  pen_ = pen ? pen->Clone() : nullptr;
  RecomputeId();
}

void ShapeElem::RecomputeId() {
  id_ = 0;
  id_ = ComputeElementId(*this);
}

bool ShapeElem::Equals(const IDrawElem& other) const {
  if (std::strcmp(GetName(), other.GetName()) != 0) return false;
  const auto* shape = dynamic_cast<const ShapeElem*>(&other);
  if (shape == nullptr || typeid(*shape) != typeid(*this)) return false;
  if (pen_ && shape->pen_) {
    if (!shape->pen_->Equals(*pen_)) return false;
  } else if (pen_ || shape->pen_) {
    return false;
  }
  return SameShape(*shape);
}

void ShapeElem::Draw(IDrawCanvas* canvas) const {
  if (!pen_) return;
  pen_->BeginDraw();
  DrawOutline(*pen_, canvas);
  pen_->EndDraw();
}

void ShapeElem::GetBounds(RECT* out) const {
  *out = ShapeBounds();
  if (pen_) GrowBounds(*out, pen_->GetLineWidth());
}

void ShapeElem::GrowBounds(RECT& bounds, int32_t lineWidth) const {
  board::InflateRect(bounds, lineWidth, lineWidth);
}

void ShapeElem::Write(TaggedStream& stream) const {
  if (!pen_) throw CApException(kErrSystemInternal, std::string("null IDrawPen in ") + ClassName());
  WriteDrawPen(stream, *pen_);
  WriteTaggedUInt(stream, id_);
  WriteShape(stream);
}

void ShapeElem::Read(TaggedStream& stream) {
  pen_ = ReadDrawPen(stream);
  CheckReading(stream);
  ReadTaggedUInt(stream, id_);
  CheckReading(stream);
  ReadShape(stream);
}
