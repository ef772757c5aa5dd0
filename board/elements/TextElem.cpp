#include "board/elements/TextElem.h"

#include <algorithm>
#include <cstring>

#include "board/common/StoredValues.h"
#include "board/elements/HitTests.h"

TextElem::TextElem(const BoardPoint& position, int32_t width, int32_t height, const std::wstring& text,
                   uint32_t size, const std::wstring& faceName, uint32_t style, uint32_t format,
                   COLORREF color)
    : position_(position),
      width_(width),
      height_(height),
      text_(text),
      faceName_(faceName),
      size_(size),
      style_(style),
      format_(format),
      color_(color) {
  ComputeId();
}

void TextElem::ComputeId() {
  id_ = 0;
  id_ = ComputeElementId(*this);
}

bool TextElem::Equals(const IDrawElem& other) const {
  return std::strcmp(GetName(), other.GetName()) == 0 && other.GetId() == id_;
}

RefPtr<IDrawElem> TextElem::Clone() const {
  RefPtr<TextElem> copy(new TextElem(*this));
  copy->ComputeId();
  return copy;
}

void TextElem::Draw(IDrawCanvas*) const {
  // Text is drawn with the system's text renderer into the canvas's device
  // context, which the Windows canvases provide.
}

void TextElem::GetBounds(RECT* out) const {
  const int64_t right = int64_t{position_.x} + width_;
  const int64_t bottom = int64_t{position_.y} + height_;
  *out = board::RectFromCorners(position_.x, position_.y, static_cast<int32_t>(right), static_cast<int32_t>(bottom));
}

bool TextElem::HitTest(const HitRegion* region) const {
  const int64_t x0 = position_.x;
  const int64_t y0 = position_.y;
  const int64_t x1 = x0 + width_;
  const int64_t y1 = y0 + height_;
  return BoxHitsBox(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1), *region);
}

void TextElem::Write(TaggedStream& stream) const {
  WriteTaggedUInt(stream, id_);
  WriteTaggedPoint(stream, position_);
  WriteTaggedInt(stream, width_);
  WriteTaggedInt(stream, height_);
  WriteTaggedWString(stream, text_);
  WriteTaggedWString(stream, faceName_);
  WriteTaggedUInt(stream, size_);
  WriteTaggedUInt(stream, style_);
  WriteTaggedUInt(stream, format_);
  WriteTaggedUInt(stream, color_);
}

void TextElem::Read(TaggedStream& stream) {
  CheckReading(stream);
  ReadTaggedUInt(stream, id_);
  CheckReading(stream);
  ReadStoredPoint(stream, position_);
  CheckReading(stream);
  ReadTaggedInt(stream, width_);
  CheckStoredRange(width_, -kMaxStoredTextSize, kMaxStoredTextSize, "Text width");
  CheckReading(stream);
  ReadTaggedInt(stream, height_);
  CheckStoredRange(height_, -kMaxStoredTextSize, kMaxStoredTextSize, "Text height");
  CheckReading(stream);
  ReadTaggedWString(stream, text_);
  CheckReading(stream);
  ReadTaggedWString(stream, faceName_);
  CheckReading(stream);
  ReadTaggedUInt(stream, size_);
  CheckStoredRange(size_, 0, kMaxStoredTextSize, "Font size");
  CheckReading(stream);
  ReadTaggedUInt(stream, style_);
  CheckReading(stream);
  ReadTaggedUInt(stream, format_);
  format_ &= kTextFormatMask;
  CheckReading(stream);
  uint32_t color = 0;
  ReadTaggedUInt(stream, color);
  color_ = color;
}
