#include "board/pens/PointerPen.h"

#include <cstring>

RefPtr<IDrawPen> PointerPen::Clone() const {
  RefPtr<PointerPen> copy = MakeRef<PointerPen>();
  copy->color_ = color_;
  return copy;
}

bool PointerPen::Equals(const IDrawPen& other) const {
  return std::strcmp(other.GetName(), kKindName) == 0 && other.GetColor() == color_;
}

void PointerPen::Write(TaggedStream& stream) const { WriteTaggedUInt(stream, color_); }

void PointerPen::Read(TaggedStream& stream) {
  CheckReading(stream);
  uint32_t color = 0;
  ReadTaggedUInt(stream, color);
  color_ = color;
}
