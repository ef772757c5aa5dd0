#pragma once

#include "board/elements/ShapeElem.h"

// A circular arc from its start angle counter-clockwise (on the screen) to
// its end angle, in degrees above 0 up to 360, passing 360 when the end is
// smaller than the start. Bounds and hit test are those of the full circle.
class ArcElem : public ShapeElem {
public:
    static constexpr const char* kKindName = "arc";

    // Recomputes the id (SetPen first).
    void Init(const BoardPoint& centre, int32_t radius, float startDegrees, float endDegrees);

    const BoardPoint& Centre() const { return m_centre; }
    int32_t Radius() const { return m_radius; }
    float StartDegrees() const { return m_startDegrees; }
    float EndDegrees() const { return m_endDegrees; }

    const char* GetName() const override { return kKindName; }
    RefPtr<IDrawElem> Clone() const override { return CloneShape(*this); }
    bool HitTest(const HitRegion* region) const override;

    // The outline for n segments per full turn, from the end angle's direction
    // to the start angle's. An arc too short for one segment is a single point.
    void Tessellate(IDrawCanvas* canvas, int32_t n) const;

protected:
    const char* ClassName() const override { return "ArcElem"; }
    void WriteShape(TaggedStream& stream) const override;
    void ReadShape(TaggedStream& stream) override;
    bool SameShape(const ShapeElem& other) const override;
    void DrawOutline(IDrawPen& pen, IDrawCanvas* canvas) const override;
    RECT ShapeBounds() const override;

private:
    void TessellateWith(IDrawPen& pen, IDrawCanvas* canvas, int32_t n) const;

    BoardPoint m_centre;
    int32_t m_radius = 0;
    float m_startDegrees = 0;
    float m_endDegrees = 0;
};
