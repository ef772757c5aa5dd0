/*
 * Copies, compares and stores a pen whose whole state is its colour.
 */
#include "board/pens/PointerPen.h"

#include <cstring>

RefPtr<IDrawPen> PointerPen::Clone() const
{
    RefPtr<PointerPen> copy = MakeRef<PointerPen>();
    copy->m_color = m_color;
    return copy;
}

bool PointerPen::Equals(const IDrawPen& other) const
{
    // The kind name settles the type, so no cast is needed to compare with another kind of pen.
    return std::strcmp(other.GetName(), kKindName) == 0 && other.GetColor() == m_color;
}

void PointerPen::Write(TaggedStream& stream) const
{
    WriteTaggedUInt(stream, m_color);
}

void PointerPen::Read(TaggedStream& stream)
{
    CheckReading(stream);
    uint32_t color = 0;
    ReadTaggedUInt(stream, color);
    m_color = color;
}
