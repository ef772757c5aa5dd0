#pragma once

#include "board/elements/ShapeElem.h"

// A straight line, drawn forward and then back as one stroke each way.
class LineElem : public ShapeElem {
public:
    static constexpr const char* kKindName = "line";

    // Stores both points and recomputes the id (SetPen first).
    void Init(const BoardPoint& start, const BoardPoint& end);

    const BoardPoint& Start() const { return m_start; }
    const BoardPoint& End() const { return m_end; }

    const char* GetName() const override { return kKindName; }
    RefPtr<IDrawElem> Clone() const override { return CloneShape(*this); }
    bool HitTest(const HitRegion* region) const override;

protected:
    const char* ClassName() const override { return "LineElem"; }
    void WriteShape(TaggedStream& stream) const override;
    void ReadShape(TaggedStream& stream) override;
    bool SameShape(const ShapeElem& other) const override;
    void DrawOutline(IDrawPen& pen, IDrawCanvas* canvas) const override;
    RECT ShapeBounds() const override;

private:
    BoardPoint m_start;
    BoardPoint m_end;
};

// An edge drawn forward and back: (a, a, first), (a, b), (b, b, last), then
// (b, b, first), (b, a), (a, a, last).
void DrawEdgeThereAndBack(SegmentRun& run, const BoardPoint& a, const BoardPoint& b);
