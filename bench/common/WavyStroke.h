#pragma once
// The benchmarks' handwriting: a stroke of `points` short segments from
// `from`, wavering in direction and pressure the same way on every run, so
// that figures of different runs draw and store the same ink.
#include "board/elements/HandwriteElem.h"
#include "board/pens/IDrawPen.h"

namespace tamo::bench {

inline RefPtr<IDrawElem> WavyStroke(BoardPoint from, int points, const IDrawPen& pen)
{
    RefPtr<HandwriteElem> element = MakeRef<HandwriteElem>();
    for (int i = 0; i < points; ++i) {
        const BoardPoint to{from.x + 1 + (i * 7) % 5, from.y + (i * 11) % 7 - 3, 90 + (i * 13) % 120};
        const int32_t position = i == 0 ? kStrokeFirst : i == points - 1 ? kStrokeLast : kStrokeMiddle;
        element->AddStroke({kStrokeKindSegment, from, to, position});
        from = to;
    }
    element->SetPen(&pen);
    element->ComputeId();
    element->ComputeBounds();
    return element;
}

}  // namespace tamo::bench
