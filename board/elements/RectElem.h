#pragma once

#include "board/elements/ShapeElem.h"

// An axis-parallel rectangle outline. Its corners follow the outline:
// corners 0 and 2 are opposite, corner 1 shares its x with corner 0 and its
// y with corner 2, corner 3 its x with corner 2 and its y with corner 0.
// The inside counts for the hit test.
class RectElem : public ShapeElem {
public:
    static constexpr const char* kKindName = "rect";
    static constexpr int kCornerCount = 4;

    // Corner 0 = a, corner 2 = b; corners 1 and 3 take the mean of the two
    // pressures. Recomputes the id (SetPen first).
    void Init(const BoardPoint& a, const BoardPoint& b);

    const BoardPoint& Corner(int index) const { return m_corners[index]; }

    const char* GetName() const override { return kKindName; }
    RefPtr<IDrawElem> Clone() const override { return CloneShape(*this); }
    bool HitTest(const HitRegion* region) const override;

protected:
    const char* ClassName() const override { return "RectElem"; }
    void WriteShape(TaggedStream& stream) const override;
    void ReadShape(TaggedStream& stream) override;
    bool SameShape(const ShapeElem& other) const override;
    void DrawOutline(IDrawPen& pen, IDrawCanvas* canvas) const override;
    RECT ShapeBounds() const override;

private:
    BoardPoint m_corners[kCornerCount];
};
