#pragma once

#include "board/elements/ShapeElem.h"

// A horizontal wavy underline: a wave of amplitude 4 pixels about the start
// point's row, from the left end to the right end cut down to a multiple of
// 10 pixels. The end point's y takes no part in drawing.
class UnderlineElem : public ShapeElem {
public:
    static constexpr const char* kKindName = "underline";

    // Stores both points and recomputes the id (SetPen first).
    void Init(const BoardPoint& start, const BoardPoint& end);

    const BoardPoint& Start() const { return m_start; }
    const BoardPoint& End() const { return m_end; }

    const char* GetName() const override { return kKindName; }
    RefPtr<IDrawElem> Clone() const override { return CloneShape(*this); }
    bool HitTest(const HitRegion* region) const override;

protected:
    const char* ClassName() const override { return "UnderlineElem"; }
    void WriteShape(TaggedStream& stream) const override;
    void ReadShape(TaggedStream& stream) override;
    bool SameShape(const ShapeElem& other) const override;
    void DrawOutline(IDrawPen& pen, IDrawCanvas* canvas) const override;
    RECT ShapeBounds() const override;
    // The wave reaches further up and down: (w, 2w).
    void GrowBounds(RECT& bounds, int32_t lineWidth) const override;

private:
    BoardPoint m_start;
    BoardPoint m_end;
};
