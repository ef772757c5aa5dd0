/*
 * Holds a page's elements as a list in drawing order beside a stack of undo steps, whose records
 * share references to the very elements they concern. Adding or removing changes the list and
 * pushes a step; Undo pops the newest, tells the recorder and then changes the list the other way.
 * Both drawing passes walk the list first to last and let a curve budget turn elements down.
 * Reading and writing handle the list alone, as a count followed by that many elements.
 */
#include "board/model/ElementCollection.h"

#include <algorithm>
#include <utility>

#include "board/elements/CurveBudget.h"
#include "board/elements/ElementFactory.h"
#include "board/model/BoardEventWriter.h"
#include "board/stream/ReadBudget.h"

void ElementCollection::Add(RefPtr<IDrawElem> element)
{
    // The step copies the reference first, because the move on the next line leaves `element`
    // empty.
    m_undo.push_back(UndoRecord{UndoAction::Added, {element}});
    m_elements.push_back(std::move(element));
}

void ElementCollection::RemoveHit(const HitRegion& region, std::vector<RefPtr<IDrawElem>>& removed)
{
    removed.clear();
    // Pushed before the search, so a region that hits nothing still leaves a step, and undoing
    // that step sets `changed` to (0, 0, 0, 0).
    UndoRecord& record = m_undo.emplace_back(UndoRecord{UndoAction::Removed, {}});
    for (auto it = m_elements.begin(); it != m_elements.end();) {
        if ((*it)->HitTest(&region)) {
            removed.push_back(std::move(*it));
            it = m_elements.erase(it);
        } else {
            ++it;
        }
    }
    // A copy: the caller's vector and the history both keep the elements alive.
    record.elements = removed;
}

void ElementCollection::EraseAll()
{
    UndoRecord& record = m_undo.emplace_back(UndoRecord{UndoAction::Removed, {}});
    record.elements.reserve(m_elements.size());
    for (auto& element : m_elements)
        record.elements.push_back(std::move(element));
    m_elements.clear();
}

void ElementCollection::Undo(RECT* changed)
{
    if (m_undo.empty())
        return;
    UndoRecord record = std::move(m_undo.back());
    m_undo.pop_back();

    RECT area = board::MakeRect(0, 0, 0, 0);
    for (const auto& element : record.elements) {
        RECT bounds;
        element->GetBounds(&bounds);
        board::UnionRect(area, area, bounds);
    }
    if (changed != nullptr)
        *changed = area;

    IBoardEventWriter& recorder = CurrentRecorder();
    if (record.action == UndoAction::Added) {
        std::vector<uint32_t> ids;
        ids.reserve(record.elements.size());
        for (const auto& element : record.elements)
            ids.push_back(element->GetId());
        recorder.WriteElementsRemoved(ids);
        recorder.FlushEvents();
        for (const auto& element : record.elements) {
            // Matches by reference, not by id; an element no longer listed, as after
            // ReplaceElements, matches nothing.
            m_elements.remove_if([&](const RefPtr<IDrawElem>& entry) { return entry == element; });
        }
    } else {
        // Reported before the second loop, which moves the references out of the record.
        for (const auto& element : record.elements)
            recorder.WriteElementAdded(element);
        recorder.FlushEvents();
        // With A, B, C listed and A and C removed, this appends to B and gives B, A, C: their
        // order among themselves survives, their old depth does not.
        for (auto& element : record.elements)
            m_elements.push_back(std::move(element));
    }
}

namespace {

// Whether the paint's outline budget still has room for `element` on a
// canvas that shows `visible` (null: unknown); an element off the area
// costs nothing.
bool MayDraw(const IDrawElem& element, const RECT* visible)
{
    if (!visible)
        return true;
    RECT bounds;
    element.GetBounds(&bounds);
    RECT shown;
    board::IntersectRect(shown, bounds, *visible);  // all zero when apart
    return CurveBudget::ChargeOutline(shown);
}

}  // namespace

void ElementCollection::DrawAll(IDrawCanvas* canvas) const
{
    const CurveBudget::Paint paint;
    RECT area;
    const RECT* visible = CurveBudget::VisibleArea(canvas, area) ? &area : nullptr;
    for (const auto& element : m_elements) {
        // A refused element is skipped and the loop goes on to ask for the later ones.
        if (MayDraw(*element, visible))
            element->Draw(canvas);
    }
}

void ElementCollection::DrawHit(IDrawCanvas* canvas, const HitRegion& region) const
{
    const CurveBudget::Paint paint;
    RECT area;
    const RECT* visible = CurveBudget::VisibleArea(canvas, area) ? &area : nullptr;
    for (const auto& element : m_elements) {
        // The hit test comes first, so elements outside the region charge nothing to the budget.
        if (element->HitTest(&region) && MayDraw(*element, visible))
            element->Draw(canvas);
    }
}

std::vector<uint32_t> ElementCollection::GetIds() const
{
    std::vector<uint32_t> ids;
    ids.reserve(m_elements.size());
    for (const auto& element : m_elements)
        ids.push_back(element->GetId());
    return ids;
}

void ElementCollection::ReplaceElements(ElementList elements)
{
    // The old list leaves with the parameter; elements that an undo step still refers to live on.
    m_elements.swap(elements);
}

void ElementCollection::Write(TaggedStream& stream) const
{
    CheckWriting(stream);
    WriteTaggedUInt(stream, static_cast<uint32_t>(m_elements.size()));
    for (const auto& element : m_elements) {
        if (stream.budget != nullptr)
            stream.budget->TakeElement();
        CheckWriting(stream);
        WriteStoredElement(stream, *element);
    }
}

void ElementCollection::Read(TaggedStream& stream)
{
    CheckReading(stream);
    uint32_t count = 0;
    ReadTaggedUInt(stream, count);
    // The count sizes nothing: each element must arrive before it takes room.
    ElementList incoming;
    const ElementFactory& factory = ElementFactory::Instance();
    for (uint32_t i = 0; i < count; ++i) {
        if (stream.budget != nullptr)
            stream.budget->TakeElement();
        incoming.push_back(factory.ReadElement(stream));
    }
    // A count of 0 gets here with an empty list and so clears the collection.
    m_elements.swap(incoming);
}

TaggedStream& WriteTaggedCollection(TaggedStream& stream, const ElementCollection& collection)
{
    WriteTag(stream, StreamTag::Collection);
    collection.Write(stream);
    return stream;
}

TaggedStream& ReadTaggedCollection(TaggedStream& stream, ElementCollection& collection)
{
    ReadExpectedTag(stream, StreamTag::Collection);
    collection.Read(stream);
    return stream;
}
