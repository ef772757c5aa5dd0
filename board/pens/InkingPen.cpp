/*
 * Keeps and stores the colour and width the inking pens share: setting a width clamps it, while
 * reading one rejects values out of range and leaves the rest to the pen kind.
 */
#include "board/pens/InkingPen.h"

#include <algorithm>
#include <cstring>

#include "board/common/StoredValues.h"

bool InkingPen::Equals(const IDrawPen& other) const
{
    return std::strcmp(GetName(), other.GetName()) == 0 && m_color == other.GetColor() &&
           m_width == other.GetWidth();
}

void InkingPen::SetWidth(int32_t width)
{
    m_width = std::clamp(width, kMinPenWidth, kMaxPenWidth);
}

void InkingPen::Write(TaggedStream& stream) const
{
    WriteTaggedUInt(stream, m_color);
    WriteTaggedInt(stream, m_width);
}

void InkingPen::Read(TaggedStream& stream)
{
    CheckReading(stream);
    uint32_t color = 0;
    ReadTaggedUInt(stream, color);
    m_color = color;
    CheckReading(stream);
    int32_t width = 0;
    ReadTaggedInt(stream, width);
    // Zero passes here although SetWidth would make it 1; MagicPen clamps it in its
    // StoreReadWidth.
    CheckStoredRange(width, 0, kMaxStoredPenWidth, "Pen width");
    StoreReadWidth(width);
}
