/*
 * Carries what pen-drawn shapes have in common and calls the derived class for the shape values,
 * outline and bounds. The body is pen, id and shape values, written and read in that order. The id
 * is a digest over that body, so code that changes the pen or the values has to recompute it
 * afterwards.
 */
#include "board/elements/ShapeElem.h"

#include <cstring>
#include <string>
#include <typeinfo>

#include "board/elements/CurveBudget.h"
#include "board/pens/DrawPenRegistry.h"
#include "board/stream/ApErrorCodes.h"
#include "board/stream/CApException.h"

namespace {

// How far past its bounds a pen may paint (smoothing, rounding).
constexpr int32_t kDrawSlackPixels = 2;

}  // namespace

void ShapeElem::SetPen(const IDrawPen* pen)
{
    m_pen = pen ? pen->Clone() : nullptr;
    RecomputeId();
}

void ShapeElem::RecomputeId()
{
    // Write puts m_id into the digested body, so an old id left here would feed into the new one.
    // Write throws without a pen, and the id then stays 0.
    m_id = 0;
    m_id = ComputeElementId(*this);
}

bool ShapeElem::Equals(const IDrawElem& other) const
{
    if (std::strcmp(GetName(), other.GetName()) != 0)
        return false;
    const auto* shape = dynamic_cast<const ShapeElem*>(&other);
    // SameShape casts without a check and relies on this exact type match.
    if (shape == nullptr || typeid(*shape) != typeid(*this))
        return false;
    if (m_pen && shape->m_pen) {
        if (!shape->m_pen->Equals(*m_pen))
            return false;
    } else if (m_pen || shape->m_pen) {
        return false;
    }
    return SameShape(*shape);
}

void ShapeElem::Draw(IDrawCanvas* canvas) const
{
    if (!m_pen)
        return;
    // A shape the canvas cannot show costs nothing.
    RECT visible;
    // When the visible area is unknown, the shape is drawn. The early return comes before
    // BeginWholeDraw, so the pen gets no begin without its end.
    if (CurveBudget::VisibleArea(canvas, visible)) {
        RECT bounds;
        GetBounds(&bounds);
        board::InflateRect(bounds, kDrawSlackPixels, kDrawSlackPixels);
        RECT overlap;
        if (!board::IntersectRect(overlap, bounds, visible))
            return;
    }
    m_pen->BeginWholeDraw();
    DrawOutline(*m_pen, canvas);
    m_pen->EndDraw();
}

void ShapeElem::GetBounds(RECT* out) const
{
    *out = ShapeBounds();
    if (m_pen)
        GrowBounds(*out, m_pen->GetLineWidth());
}

void ShapeElem::GrowBounds(RECT& bounds, int32_t lineWidth) const
{
    board::InflateRect(bounds, lineWidth, lineWidth);
}

void ShapeElem::Write(TaggedStream& stream) const
{
    if (!m_pen)
        throw CApException(kErrSystemInternal, std::string("null IDrawPen in ") + ClassName());
    WriteDrawPen(stream, *m_pen);
    WriteTaggedUInt(stream, m_id);
    WriteShape(stream);
}

void ShapeElem::Read(TaggedStream& stream)
{
    m_pen = ReadDrawPen(stream);
    CheckReading(stream);
    ReadTaggedUInt(stream, m_id);
    CheckReading(stream);
    // The id read above is kept: recomputing would mix in a new tick count and change the
    // element's identity.
    ReadShape(stream);
}
