#pragma once

#include <vector>

#include "board/elements/ShapeElem.h"

// A full circle, drawn as a polygon through its pen and hit as a filled disc.
class CircleElem : public ShapeElem {
public:
    static constexpr const char* kKindName = "circle";

    // Keeps the centre with its pressure; the radius is the whole-pixel
    // distance to `rim`. Recomputes the id (SetPen first).
    void Init(const BoardPoint& centre, const BoardPoint& rim);

    const BoardPoint& Centre() const { return m_centre; }
    int32_t Radius() const { return m_radius; }

    const char* GetName() const override { return kKindName; }
    RefPtr<IDrawElem> Clone() const override { return CloneShape(*this); }
    bool HitTest(const HitRegion* region) const override;

    // The outline as n segments per full turn (at least 2), closed and run on
    // over its first two segments.
    void Tessellate(IDrawCanvas* canvas, int32_t n) const;

protected:
    const char* ClassName() const override { return "CircleElem"; }
    void WriteShape(TaggedStream& stream) const override;
    void ReadShape(TaggedStream& stream) override;
    bool SameShape(const ShapeElem& other) const override;
    void DrawOutline(IDrawPen& pen, IDrawCanvas* canvas) const override;
    RECT ShapeBounds() const override;

private:
    // A stretch of the outline, in the angles PointOnCircle takes; `from`
    // is below 0 for a stretch through angle 0.
    struct AngleRange {
        double from;
        double to;
    };

    void TessellateWith(IDrawPen& pen, IDrawCanvas* canvas, int32_t n) const;
    // The stretches of the outline that lie in `area`, in order.
    std::vector<AngleRange> ShownArcs(const RECT& area) const;

    BoardPoint m_centre;
    int32_t m_radius = 0;
};

// Segments per full turn for a circle or arc of `radius` drawn with `pen`:
// 64 for pens with fixed segments, else 2 x (6 x radius / line width), at
// least 2 and at most 65536. A pen that paints no width (line width 0 or
// less) gets 64 too.
int32_t SegmentsPerTurn(const IDrawPen& pen, int32_t radius);

// The point of a circle at `angleRadians` (clockwise on the screen, page y
// growing downwards), with the centre's pressure.
BoardPoint PointOnCircle(const BoardPoint& centre, int32_t radius, double angleRadians);

// The square around a circle, kept within the 32-bit range.
RECT DiscBounds(const BoardPoint& centre, int32_t radius);

// Reads a stored radius, refusing one outside 0 to kMaxStoredRadius.
void ReadStoredRadius(TaggedStream& stream, int32_t& radius);
