#pragma once
// Penstroke.dll: the line class that the brush and speed pens draw with.
// Line_Bezier is called once per stroke segment and paints a smoothed,
// variable-width stroke with soft edges into a device context, pixel by pixel
// with GetPixel and SetPixel (2 x 2 blocks and more with PatBlt when zoomed
// in). The object keeps its stroke state between calls and between strokes;
// it owns no resources.

#include <windows.h>

#include "linedraw/core/LineStroker.h"

#ifdef PENSTROKE_BUILD
#define PENSTROKE_API __declspec(dllexport)
#else
#define PENSTROKE_API __declspec(dllimport)
#endif

// Where a segment lies in its stroke; callers pass 1 for a middle segment,
// and every value other than 0 and 2 counts as one.
enum LINE_POS : int32_t {
    LINE_POS_FIRST = linedraw::kLineFirst,
    LINE_POS_MIDDLE = linedraw::kLineMiddle,
    LINE_POS_LAST = linedraw::kLineLast,
};

class PENSTROKE_API CPenstroke {
public:
    CPenstroke();
    virtual ~CPenstroke();
    CPenstroke(const CPenstroke& other);
    CPenstroke& operator=(const CPenstroke& other);

    // Draws the segment (xPrev, yPrev) -> (x, y) in device coordinates.
    // width is a thickness level 0 to 255, capped at limit (callers pass 255;
    // a limit above 256 halves the width); colour is 0x00BBGGRR; zoom scales
    // pixels into device pixels (callers pass 1.0). GDI failures, such as
    // pixels outside the device context, are ignored.
    void Line_Bezier(HDC dc, int xPrev, int yPrev, int x, int y, int width, COLORREF colour,
                     LINE_POS position, int limit, float zoom);

    // Paints what the segments so far hold back, up to (x, y), the newest
    // point, as a preview that changes nothing in the stroke (the caller
    // takes it off the device context again), and the device rectangle that
    // such a preview may paint (empty when none). Arguments as Line_Bezier's.
    void Line_Pending(HDC dc, int x, int y, int width, COLORREF colour, int limit, float zoom) const;
    RECT Line_PendingBounds(int x, int y, float zoom) const;
    // The device rectangle that Line_Bezier painted since the last call
    // (empty when nothing).
    RECT Line_TakePaintedBounds();

private:
    linedraw::LineStroker m_stroker;
};
