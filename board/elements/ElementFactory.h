#pragma once

#include <map>
#include <string>

#include "board/elements/IDrawElem.h"

// Creates elements by kind name, each a clone of a default-constructed
// prototype, and reads stored elements (kind name, tag 151, body). One
// instance, built on first use and released at exit; user-interface thread
// only.
class ElementFactory {
public:
    static ElementFactory& Instance();

    // A clone of the prototype registered under exactly `kindName`; empty when
    // there is none.
    RefPtr<IDrawElem> CreateElement(const std::string& kindName) const;

    // Reads one stored element. An unknown kind name throws 26005 "Failed to
    // create drawing element", a tag other than 151 after it 26001; errors of
    // the body pass through. Nothing is returned on failure.
    RefPtr<IDrawElem> ReadElement(TaggedStream& stream) const;

private:
    ElementFactory();
    void Register(RefPtr<IDrawElem> prototype);

    std::map<std::string, RefPtr<IDrawElem>> m_prototypes;
};

// Tag 151 and the element's body.
TaggedStream& WriteTaggedElement(TaggedStream& stream, const IDrawElem& element);

// A stored element as ReadElement reads it: kind name (tag 16), tag 151, body.
TaggedStream& WriteStoredElement(TaggedStream& stream, const IDrawElem& element);
