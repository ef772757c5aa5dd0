#pragma once

#include <list>
#include <vector>

#include "board/elements/IDrawElem.h"
#include "board/model/UndoRecord.h"
#include "board/stream/TaggedStream.h"

// The elements of one page in drawing order (later ones lie on top) and the
// page's undo history, which lives in memory only. The page owns one and is
// its only user. Every Add, RemoveHit and EraseAll makes one undo step, also
// when it changes nothing. Undo tells the current recorder what became
// visible or disappeared. User-interface thread only.
class ElementCollection {
public:
    using ElementList = std::list<RefPtr<IDrawElem>>;

    const ElementList& Elements() const { return m_elements; }
    size_t UndoDepth() const { return m_undo.size(); }

    void Add(RefPtr<IDrawElem> element);
    // Takes out every element the region touches, first to last, into
    // `removed` (cleared first).
    void RemoveHit(const HitRegion& region, std::vector<RefPtr<IDrawElem>>& removed);
    void EraseAll();
    // Reverses the newest step and sets `changed` to the union of the bounds
    // of the elements concerned. Without history nothing happens and
    // `changed` is left alone. Restored elements come back on top.
    void Undo(RECT* changed);
    bool CanUndo() const { return !m_undo.empty(); }

    void DrawAll(IDrawCanvas* canvas) const;
    void DrawHit(IDrawCanvas* canvas, const HitRegion& region) const;
    std::vector<uint32_t> GetIds() const;

    // The element list alone; the undo history stays.
    void ReplaceElements(ElementList elements);

    // The collection body (the part after tag 177): count, then each element
    // as kind name, tag 151 and body. Read builds the new list aside and puts
    // it in place only when every element arrived; the undo history stays.
    void Write(TaggedStream& stream) const;
    void Read(TaggedStream& stream);

private:
    ElementList m_elements;
    std::list<UndoRecord> m_undo;
};

// Tag 177 and the collection body.
TaggedStream& WriteTaggedCollection(TaggedStream& stream, const ElementCollection& collection);
TaggedStream& ReadTaggedCollection(TaggedStream& stream, ElementCollection& collection);
