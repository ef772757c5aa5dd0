#pragma once

#include <span>
#include <vector>

#include "board/elements/IDrawElem.h"
#include "board/pens/HandwriteStroke.h"
#include "board/pens/IDrawPen.h"
#include "board/stream/ArenaAllocator.h"

// Freehand writing: every segment of one stroke in drawing order and its own
// clone of the pen, replayed through the pen to redraw it.
class HandwriteElem : public IDrawElem {
public:
    static constexpr const char* kKindName = "handwrite";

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
    std::span<const HandwriteStroke> Strokes() const { return m_strokes; }
    // id = 0, then ComputeElementId (needs the pen).
    void ComputeId();
    // The union of each stroke's rectangle grown by the pen's line width;
    // (0, 0, 0, 0) without strokes.
    void ComputeBounds();

private:
    RefPtr<IDrawPen> m_pen;
    // Strokes read from a file live in their page's arena; those the tool
    // adds, on the heap.
    std::vector<HandwriteStroke, ArenaAllocator<HandwriteStroke>> m_strokes;
    uint32_t m_id = 0;
    RECT m_bounds;
};
