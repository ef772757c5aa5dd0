/*
 * Gives a text block its id, box, hit test, copy and stored form. The id comes from
 * ComputeElementId when an element is built or cloned, while Read takes it from the stream as
 * stored. Write and Read handle the same ten values in the same order, so a change to one needs
 * the same change in the other. Bounds and hit test both derive from position plus width and
 * height, either of which may be negative.
 */
#include "board/elements/TextElem.h"

#include <algorithm>
#include <cstring>

#include "board/common/StoredValues.h"
#include "board/elements/HitTests.h"

TextElem::TextElem(const BoardPoint& position, int32_t width, int32_t height, const std::wstring& text,
                   uint32_t size, const std::wstring& faceName, uint32_t style, uint32_t format,
                   COLORREF color)
    : m_position(position),
      m_width(width),
      m_height(height),
      m_text(text),
      m_faceName(faceName),
      m_size(size),
      m_style(style),
      m_format(format),
      m_color(color)
{
    ComputeId();
}

void TextElem::ComputeId()
{
    // Cleared first, so that ComputeElementId gets the same element state whatever id was held
    // before.
    m_id = 0;
    m_id = ComputeElementId(*this);
}

bool TextElem::Equals(const IDrawElem& other) const
{
    return std::strcmp(GetName(), other.GetName()) == 0 && other.GetId() == m_id;
}

RefPtr<IDrawElem> TextElem::Clone() const
{
    RefPtr<TextElem> copy(new TextElem(*this));
    // The copy constructor brought the old id along; this replaces it.
    copy->ComputeId();
    return copy;
}

#ifndef _WIN32
void TextElem::Draw(IDrawCanvas*) const
{
    // Text is drawn with the system's text renderer into the canvas's device
    // context (TextElemWin.cpp); the host build has no surface.
}
#endif

void TextElem::GetBounds(RECT* out) const
{
    // Summed in 64 bits, as two large int32_t values could overflow.
    const int64_t right = int64_t{m_position.x} + m_width;
    const int64_t bottom = int64_t{m_position.y} + m_height;
    *out = board::RectFromCorners(m_position.x, m_position.y, static_cast<int32_t>(right),
                                  static_cast<int32_t>(bottom));
}

bool TextElem::HitTest(const HitRegion* region) const
{
    const int64_t x0 = m_position.x;
    const int64_t y0 = m_position.y;
    const int64_t x1 = x0 + m_width;
    const int64_t y1 = y0 + m_height;
    // Sorted because sizes may be negative: x 100 with width -30 spans 70 to 100.
    return BoxHitsBox(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1), *region);
}

void TextElem::Write(TaggedStream& stream) const
{
    WriteTaggedUInt(stream, m_id);
    WriteTaggedPoint(stream, m_position);
    WriteTaggedInt(stream, m_width);
    WriteTaggedInt(stream, m_height);
    WriteTaggedWString(stream, m_text);
    WriteTaggedWString(stream, m_faceName);
    WriteTaggedUInt(stream, m_size);
    WriteTaggedUInt(stream, m_style);
    WriteTaggedUInt(stream, m_format);
    WriteTaggedUInt(stream, m_color);
}

void TextElem::Read(TaggedStream& stream)
{
    // Values go straight into the members, so a throw part way leaves the earlier ones replaced.
    CheckReading(stream);
    ReadTaggedUInt(stream, m_id);
    CheckReading(stream);
    ReadStoredPoint(stream, m_position);
    CheckReading(stream);
    ReadTaggedInt(stream, m_width);
    CheckStoredRange(m_width, -kMaxStoredTextSize, kMaxStoredTextSize, "Text width");
    CheckReading(stream);
    ReadTaggedInt(stream, m_height);
    CheckStoredRange(m_height, -kMaxStoredTextSize, kMaxStoredTextSize, "Text height");
    CheckReading(stream);
    ReadTaggedWString(stream, m_text);
    CheckReading(stream);
    ReadTaggedWString(stream, m_faceName);
    CheckReading(stream);
    ReadTaggedUInt(stream, m_size);
    CheckStoredRange(m_size, 0, kMaxStoredTextSize, "Font size");
    CheckReading(stream);
    ReadTaggedUInt(stream, m_style);
    CheckReading(stream);
    ReadTaggedUInt(stream, m_format);
    m_format &= kTextFormatMask;
    CheckReading(stream);
    // COLORREF is an unsigned long on Windows, a different type from uint32_t, hence the local.
    uint32_t color = 0;
    ReadTaggedUInt(stream, color);
    m_color = color;
}
