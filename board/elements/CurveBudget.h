#pragma once
// How many segments a circle or arc is drawn with, so that drawing costs what
// the page on the screen can show: a board file of a few bytes per circle can
// ask for the largest radius and the thinnest pen, 65536 segments a circle,
// and a few thousand such circles froze the program for minutes.
//
// The count is the pen's own (the elements' formula) unless the canvas can
// show less: segments of at least kMinSegmentPixels along an outline whose
// diameter is the shape's, or the visible area's diagonal when that is
// shorter (only the finest pens ask for shorter segments on a shape that
// shows whole). Once one paint has drawn kSegmentsPerPaint curve segments,
// the rest of that paint's curves take the coarse count of the fixed-segment
// pens.
//
// One paint also draws at most kOutlinePixelsPerPaint of its elements'
// visible outlines, each counted as the width plus the height of the part of
// its bounds the canvas shows: two and a half times the pixels of a 1024 by
// 768 page as 1-pixel lines, far more than a page of writing takes. Ink
// beyond that only overdraws the page again and again, as a forged file of
// thousands of shapes across the page does: the elements after it are left
// out of that paint (they stay on the page and in its file).
//
// User-interface thread only (the budget is the thread's).
#include <cstdint>

#include "board/common/Geometry.h"

class IDrawCanvas;

class CurveBudget {
public:
    static constexpr int64_t kSegmentsPerPaint = int64_t{1} << 16;
    static constexpr int32_t kMinSegmentPixels = 2;
    static constexpr int32_t kCoarseSegmentsPerTurn = 64;
    static constexpr int64_t kOutlinePixelsPerPaint = 2'000'000;

    // One paint of a page's elements; the budget lives as long as the
    // outermost paint on the thread. Without one, curves are only capped by
    // their on-screen size.
    class Paint {
    public:
        Paint();
        ~Paint();
        Paint(const Paint&) = delete;
        Paint& operator=(const Paint&) = delete;

    private:
        bool m_outermost;
    };

    // The page rectangle the canvas can show now (its device context's clip
    // box, in page coordinates); false when the canvas cannot tell.
    static bool VisibleArea(IDrawCanvas* canvas, RECT& area);

    // Segments per full turn for a curve of `radius` that the pen would draw
    // with `wanted`, on a canvas showing `visible` (null: unknown). Charges
    // the paint's budget with what it grants for the `drawnTurns` of a turn
    // that will be drawn.
    static int32_t Grant(int32_t wanted, int32_t radius, const RECT* visible, double drawnTurns = 1.0);

    // Whether the current paint may still draw an element whose bounds show
    // `shown` of the page; charges the paint's outline budget when it may.
    // Always true outside a paint.
    static bool ChargeOutline(const RECT& shown);
};
