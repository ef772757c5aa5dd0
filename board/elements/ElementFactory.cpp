/*
 * Maps kind names to prototype elements and moves stored elements through a tagged stream. Reading
 * looks up the stored name, clones the prototype found there and lets the clone read its own body.
 * The two write functions produce that same sequence, so a change to one side must be matched on
 * the other.
 */
#include "board/elements/ElementFactory.h"

#include <cstring>

#include "board/elements/ArcElem.h"
#include "board/elements/CircleElem.h"
#include "board/elements/HandwriteElem.h"
#include "board/elements/LineElem.h"
#include "board/elements/RectElem.h"
#include "board/elements/TextElem.h"
#include "board/elements/UnderlineElem.h"
#include "board/stream/ApErrorCodes.h"
#include "board/stream/CApException.h"

ElementFactory& ElementFactory::Instance()
{
    static ElementFactory factory;
    return factory;
}

ElementFactory::ElementFactory()
{
    // The map key comes from each prototype's GetName, so a kind not registered here cannot be
    // read back from a stream.
    Register(MakeRef<HandwriteElem>());
    Register(MakeRef<LineElem>());
    Register(MakeRef<RectElem>());
    Register(MakeRef<CircleElem>());
    Register(MakeRef<ArcElem>());
    Register(MakeRef<UnderlineElem>());
    Register(MakeRef<TextElem>());
}

void ElementFactory::Register(RefPtr<IDrawElem> prototype)
{
    const std::string name = prototype->GetName();
    m_prototypes[name] = std::move(prototype);
}

RefPtr<IDrawElem> ElementFactory::CreateElement(const std::string& kindName) const
{
    const auto found = m_prototypes.find(kindName);
    if (found == m_prototypes.end())
        return nullptr;
    // The prototype itself is not handed out: ReadElement fills the clone, and later clones still
    // start from defaults.
    return found->second->Clone();
}

RefPtr<IDrawElem> ElementFactory::ReadElement(TaggedStream& stream) const
{
    CheckReading(stream);
    std::string kindName;
    ReadTaggedString(stream, kindName);
    RefPtr<IDrawElem> element = CreateElement(kindName);
    if (!element)
        throw CApException(kErrInvalidBoardFile, "Failed to create drawing element");
    CheckReading(stream);
    ReadExpectedTag(stream, StreamTag::Element);
    // If the body throws, the local reference releases the half-read element.
    element->Read(stream);
    return element;
}

TaggedStream& WriteTaggedElement(TaggedStream& stream, const IDrawElem& element)
{
    WriteTag(stream, StreamTag::Element);
    element.Write(stream);
    return stream;
}

TaggedStream& WriteStoredElement(TaggedStream& stream, const IDrawElem& element)
{
    const char* name = element.GetName();
    WriteTaggedString(stream, name, static_cast<std::ptrdiff_t>(std::strlen(name)));
    return WriteTaggedElement(stream, element);
}
