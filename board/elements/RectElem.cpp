/*
 * Supplies the rectangle's part of a shape element, built from two opposite corners. Hit test and
 * bounds use corners 0 and 2 alone, while drawing, comparing and storing go through all four in
 * outline order. Reading takes each corner as stored and derives none.
 */
#include "board/elements/RectElem.h"

#include <algorithm>

#include "board/common/StoredValues.h"
#include "board/elements/HitTests.h"
#include "board/elements/LineElem.h"

void RectElem::Init(const BoardPoint& a, const BoardPoint& b)
{
    // The mean in 64 bits: two large pressures must not overflow.
    const auto mean = static_cast<int32_t>((int64_t{a.pressure} + b.pressure) / 2);
    m_corners[0] = a;
    // With a = (10, 20) at pressure 3 and b = (50, 80) at 6, the other corners become (10, 80) and
    // (50, 20), both at 9 / 2 = 4.
    m_corners[1] = BoardPoint{a.x, b.y, mean};
    m_corners[2] = b;
    m_corners[3] = BoardPoint{b.x, a.y, mean};
    RecomputeId();
}

bool RectElem::HitTest(const HitRegion* region) const
{
    const BoardPoint& a = m_corners[0];
    const BoardPoint& b = m_corners[2];
    // Corner 0 may lie on either side of corner 2, and BoxHitsBox needs left < right and top <
    // bottom.
    return BoxHitsBox(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y),
                      *region);
}

void RectElem::WriteShape(TaggedStream& stream) const
{
    for (const BoardPoint& corner : m_corners)
        WriteTaggedPoint(stream, corner);
}

void RectElem::ReadShape(TaggedStream& stream)
{
    for (BoardPoint& corner : m_corners) {
        CheckReading(stream);
        ReadStoredPoint(stream, corner);
    }
}

bool RectElem::SameShape(const ShapeElem& other) const
{
    const auto& rect = static_cast<const RectElem&>(other);
    return std::equal(std::begin(m_corners), std::end(m_corners), std::begin(rect.m_corners));
}

void RectElem::DrawOutline(IDrawPen& pen, IDrawCanvas* canvas) const
{
    SegmentRun run(pen, canvas);
    for (int side = 0; side < kCornerCount; ++side) {
        // The modulo closes the outline: side 3 runs from corner 3 back to corner 0.
        DrawEdgeThereAndBack(run, m_corners[side], m_corners[(side + 1) % kCornerCount]);
    }
}

RECT RectElem::ShapeBounds() const
{
    return board::RectFromCorners(m_corners[0].x, m_corners[0].y, m_corners[2].x, m_corners[2].y);
}
