#pragma once

#include "board/pens/IDrawPen.h"

// Hands an outline to a pen as segment records: the first record on the
// first point, one record per segment, the last record on the last point.
// Kind 1, empty text.
class SegmentRun {
public:
    SegmentRun(IDrawPen& pen, IDrawCanvas* canvas) : m_pen(pen), m_canvas(canvas) {}

    void First(const BoardPoint& p) { Emit(p, p, kStrokeFirst); }
    void Segment(const BoardPoint& from, const BoardPoint& to) { Emit(from, to, kStrokeMiddle); }
    void Last(const BoardPoint& p) { Emit(p, p, kStrokeLast); }

private:
    void Emit(const BoardPoint& from, const BoardPoint& to, StrokePosition position)
    {
        m_pen.DrawSegment(m_canvas, HandwriteStroke(kStrokeKindSegment, from, to, position));
    }

    IDrawPen& m_pen;
    IDrawCanvas* m_canvas;
};
