#pragma once

#include <cstddef>
#include <iterator>
#include <vector>

#include "board/elements/IDrawElem.h"
#include "board/pens/HandwriteStroke.h"
#include "board/pens/IDrawPen.h"
#include "board/elements/StrokeStore.h"

// Freehand writing: every segment of one stroke in drawing order and its own
// clone of the pen, replayed through the pen to redraw it.
class HandwriteElem : public IDrawElem {
public:
    static constexpr const char* kKindName = "handwrite";

    // The strokes in order, each handed out whole by value.
    class StrokeView {
    public:
        class Iterator {
        public:
            using iterator_concept = std::forward_iterator_tag;
            using iterator_category = std::input_iterator_tag;
            using value_type = HandwriteStroke;
            using difference_type = std::ptrdiff_t;
            using reference = HandwriteStroke;
            using pointer = void;

            Iterator() = default;
            Iterator(const HandwriteElem* element, size_t index) : m_element(element), m_index(index) {}
            HandwriteStroke operator*() const { return m_element->m_strokes.At(m_index); }
            Iterator& operator++()
            {
                ++m_index;
                return *this;
            }
            Iterator operator++(int)
            {
                Iterator before = *this;
                ++m_index;
                return before;
            }
            friend bool operator==(const Iterator&, const Iterator&) = default;

        private:
            const HandwriteElem* m_element = nullptr;
            size_t m_index = 0;
        };

        explicit StrokeView(const HandwriteElem& element) : m_element(&element) {}
        size_t size() const { return m_element->m_strokes.size(); }
        bool empty() const { return m_element->m_strokes.empty(); }
        HandwriteStroke operator[](size_t index) const { return m_element->m_strokes.At(index); }
        HandwriteStroke front() const { return m_element->m_strokes.At(0); }
        Iterator begin() const { return Iterator(m_element, 0); }
        Iterator end() const { return Iterator(m_element, size()); }

    private:
        const HandwriteElem* m_element;
    };

    HandwriteElem();

    const char* GetName() const override { return kKindName; }
    uint32_t GetId() const override { return m_id; }
    // Same kind, equal pens, and every stroke equal to the one at the same place
    // of the other element (which must have at least as many).
    bool Equals(const IDrawElem& other) const override;
    // A new, empty handwriting element: the factory's prototype clones itself
    // through it.
    RefPtr<IDrawElem> Clone() const override;
    void Draw(IDrawCanvas* canvas) const override;
    // The bounds from the last ComputeBounds (or Read).
    void GetBounds(RECT* out) const override;
    bool HitTest(const HitRegion* region) const override;
    // Pen record, id, stroke count (tag 6), the strokes. Without a pen: 26000
    // "null IDrawPen in HandwriteElem".
    void Write(TaggedStream& stream) const override;
    void Read(TaggedStream& stream) override;

    // Stores a clone of `pen`; the id stays as it is.
    void SetPen(const IDrawPen* pen);
    const RefPtr<IDrawPen>& GetPen() const { return m_pen; }
    void AddStroke(const HandwriteStroke& stroke);
    StrokeView Strokes() const { return StrokeView(*this); }
    // id = 0, then ComputeElementId (needs the pen).
    void ComputeId();
    // The union of each stroke's rectangle grown by the pen's line width;
    // (0, 0, 0, 0) without strokes.
    void ComputeBounds();

private:
    RefPtr<IDrawPen> m_pen;
    // Strokes read from a file live in their page's arena; those the tool
    // adds, on the heap.
    StrokeStore m_strokes;
    uint32_t m_id = 0;
    RECT m_bounds;
};
