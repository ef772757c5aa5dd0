#pragma once

#include "board/elements/IDrawElem.h"
#include "board/elements/SegmentRun.h"
#include "board/pens/IDrawPen.h"

// What the pen-drawn shape kinds (line, rect, underline, circle, arc) share:
// their own clone of a pen, the id, the body frame (pen record, id, shape
// values), comparison, cloning and drawing as one run of segments.
class ShapeElem : public IDrawElem {
public:
    uint32_t GetId() const override { return m_id; }

    // Stores a clone of `pen` and recomputes the id.
    void SetPen(const IDrawPen* pen);
    const RefPtr<IDrawPen>& GetPen() const { return m_pen; }

    bool Equals(const IDrawElem& other) const override;
    void Draw(IDrawCanvas* canvas) const override;
    void GetBounds(RECT* out) const override;

    // Without a pen: 26000 "null IDrawPen in " and the class name.
    void Write(TaggedStream& stream) const override;
    void Read(TaggedStream& stream) override;

protected:
    ShapeElem() = default;

    // The class name that the missing-pen message carries.
    virtual const char* ClassName() const = 0;
    virtual void WriteShape(TaggedStream& stream) const = 0;
    virtual void ReadShape(TaggedStream& stream) = 0;
    // `other` is of the same class.
    virtual bool SameShape(const ShapeElem& other) const = 0;
    // The outline between BeginDraw and EndDraw.
    virtual void DrawOutline(IDrawPen& pen, IDrawCanvas* canvas) const = 0;
    // The shape's normalised rectangle, without the pen.
    virtual RECT ShapeBounds() const = 0;
    // How far the bounds grow for the pen's line width.
    virtual void GrowBounds(RECT& bounds, int32_t lineWidth) const;

    // id = 0, then ComputeElementId (which needs the pen).
    void RecomputeId();

    // A copy of `source` with a clone of its pen and, when it has a pen, a new
    // id; without a pen the id is 0.
    template <class Elem>
    static RefPtr<IDrawElem> CloneShape(const Elem& source)
    {
        RefPtr<Elem> copy(new Elem(source));
        copy->m_pen = source.m_pen ? source.m_pen->Clone() : nullptr;
        copy->m_id = 0;
        if (copy->m_pen)
            copy->RecomputeId();
        return copy;
    }

private:
    RefPtr<IDrawPen> m_pen;
    uint32_t m_id = 0;
};
