#include "board/pens/InkingPen.h"

#include <algorithm>
#include <cstring>

#include "board/common/StoredValues.h"

bool InkingPen::Equals(const IDrawPen& other) const {
  return std::strcmp(GetName(), other.GetName()) == 0 && color_ == other.GetColor() &&
         width_ == other.GetWidth();
}

void InkingPen::SetWidth(int32_t width) { width_ = std::clamp(width, kMinPenWidth, kMaxPenWidth); }

void InkingPen::Write(TaggedStream& stream) const {
  WriteTaggedUInt(stream, color_);
  WriteTaggedInt(stream, width_);
}

void InkingPen::Read(TaggedStream& stream) {
  CheckReading(stream);
  uint32_t color = 0;
  ReadTaggedUInt(stream, color);
  color_ = color;
  CheckReading(stream);
  int32_t width = 0;
  ReadTaggedInt(stream, width);
  CheckStoredRange(width, 0, kMaxStoredPenWidth, "Pen width");
  StoreReadWidth(width);
}
