/*
 * Turns pens into stream records and back through one prototype of each kind. The writer puts the
 * kind name ahead of the pen's body; the reader clones the prototype of that name and lets the
 * clone read the body.
 */
#include "board/pens/DrawPenRegistry.h"

#include <cstring>
#include <string>

#include "board/pens/BrushPen.h"
#include "board/pens/MagicPen.h"
#include "board/pens/PencilPen.h"
#include "board/pens/PointerPen.h"
#include "board/pens/SpeedPen.h"
#include "board/stream/ApErrorCodes.h"
#include "board/stream/CApException.h"

DrawPenRegistry& DrawPenRegistry::Instance()
{
    static DrawPenRegistry registry;
    return registry;
}

DrawPenRegistry::DrawPenRegistry()
{
    m_prototypes.push_back(MakeRef<BrushPen>());
    m_prototypes.push_back(MakeRef<PencilPen>());
    m_prototypes.push_back(MakeRef<PointerPen>());
    m_prototypes.push_back(MakeRef<MagicPen>());
    m_prototypes.push_back(MakeRef<SpeedPen>());
}

RefPtr<IDrawPen> DrawPenRegistry::CreatePen(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    // A linear search by exact name; the caller gets a clone, so changing its colour or width
    // leaves the prototype at its defaults.
    for (const RefPtr<IDrawPen>& prototype : m_prototypes) {
        if (std::strcmp(prototype->GetName(), name) == 0)
            return prototype->Clone();
    }
    return nullptr;
}

TaggedStream& WriteDrawPen(TaggedStream& stream, const IDrawPen& pen)
{
    const char* name = pen.GetName();
    CheckWriting(stream);
    WriteTaggedString(stream, name, static_cast<std::ptrdiff_t>(std::strlen(name)));
    CheckWriting(stream);
    WriteTag(stream, StreamTag::Pen);
    pen.Write(stream);
    return stream;
}

RefPtr<IDrawPen> ReadDrawPen(TaggedStream& stream)
{
    CheckReading(stream);
    std::string name;
    ReadTaggedString(stream, name);
    // A name with a zero byte inside names no pen.
    RefPtr<IDrawPen> pen;
    // c_str() ends at the first zero byte, so without this test "pencil", a zero byte and more
    // text would pass for "pencil".
    if (name.find('\0') == std::string::npos)
        pen = DrawPenRegistry::Instance().CreatePen(name.c_str());
    // Only the pen itself knows how its body is laid out, so without one the rest of the record
    // cannot be read.
    if (!pen)
        throw CApException(kErrInvalidBoardFile, "Failed to create drawing pen");
    CheckReading(stream);
    ReadExpectedTag(stream, StreamTag::Pen);
    pen->Read(stream);
    return pen;
}
