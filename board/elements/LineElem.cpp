/*
 * Supplies the two-point part of a line element, its storage, hit test, bounds and outline, within
 * the frame that ShapeElem gives.
 */
#include "board/elements/LineElem.h"

#include "board/common/StoredValues.h"
#include "board/elements/HitTests.h"

void DrawEdgeThereAndBack(SegmentRun& run, const BoardPoint& a, const BoardPoint& b)
{
    run.First(a);
    run.Segment(a, b);
    run.Last(b);
    // The way back is a run of its own with its own first and last records, so one edge hands the
    // pen six records.
    run.First(b);
    run.Segment(b, a);
    run.Last(a);
}

void LineElem::Init(const BoardPoint& start, const BoardPoint& end)
{
    m_start = start;
    m_end = end;
    // The id digests the body, so both points must be in place first.
    RecomputeId();
}

bool LineElem::HitTest(const HitRegion* region) const
{
    return SegmentHitsBox(m_start, m_end, *region);
}

void LineElem::WriteShape(TaggedStream& stream) const
{
    WriteTaggedPoint(stream, m_start);
    WriteTaggedPoint(stream, m_end);
}

void LineElem::ReadShape(TaggedStream& stream)
{
    ReadStoredPoint(stream, m_start);
    CheckReading(stream);
    ReadStoredPoint(stream, m_end);
}

bool LineElem::SameShape(const ShapeElem& other) const
{
    // ShapeElem::Equals has already matched the exact types, which makes this cast valid.
    const auto& line = static_cast<const LineElem&>(other);
    return m_start == line.m_start && m_end == line.m_end;
}

void LineElem::DrawOutline(IDrawPen& pen, IDrawCanvas* canvas) const
{
    SegmentRun run(pen, canvas);
    DrawEdgeThereAndBack(run, m_start, m_end);
}

RECT LineElem::ShapeBounds() const
{
    return board::RectFromCorners(m_start.x, m_start.y, m_end.x, m_end.y);
}
