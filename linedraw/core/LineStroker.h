#pragma once
// The brush stroke of the line-drawing library, free of any platform: it
// turns the raw points of a stroke into a chain of quadratic Bezier curves
// whose control points are every other raw point, interpolates a width along
// each curve and paints it pixel by pixel with soft, coverage-blended edges.
// Sharp turns and short, thick curves get round dots so corners stay filled.
//
// Widths are thickness levels 0 to 255: 255 paints a disc of about 6 pixels
// radius, 25 a line about one pixel wide. Everything works on the object's
// own fields; drawing allocates nothing. One object draws one stroke at a
// time on one thread.

#include <cstdint>

#include "linedraw/core/PixelSurface.h"

namespace linedraw {

// Where a segment lies in its stroke. Any value other than First and Last is
// a middle segment.
enum LinePosition : int32_t {
    kLineFirst = 0,
    kLineMiddle = 1,
    kLineLast = 2,
};

struct LinePoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const LinePoint&) const = default;
};

// Footprint masks: 13 rows of 13 used bits. Row 6 + i, bit 6 - j is the
// pixel at row offset i and column offset j (-6 to 6) from a stamp's centre.
constexpr int kMaskSide = 13;
constexpr int kMaskCentre = 6;
constexpr uint32_t kMaskRowFull = 0x1FFF;
using StampMask = uint32_t[kMaskSide];

// One entry of the stamp history.
struct StampRecord {
    LinePoint pixel;
    LinePoint precise;  // 1/256 pixel
    int32_t width = 0;
};
constexpr int kHistorySize = 20;

// The whole drawing state, kept between calls and between strokes.
struct LineState {
    StampMask previousFootprint{};
    StampMask currentFootprint{};
    StampMask zeroMask{};
    StampMask drawMask{};
    // The current curve: start, control, previous control, end, last raw
    // point, turn reference; start and end again in 1/256 pixel.
    LinePoint start, control, previousControl, end, lastRaw, turnRef;
    LinePoint start256, end256;
    uint16_t red = 255, green = 132, blue = 0;
    int32_t block = 0;  // pixel block size when zoomed in
    int32_t step = 0;   // pixel step when zoomed out
    int32_t parity = 1;
    int32_t spread = 0;  // distance scale of one pixel
    int32_t currentWidth = 0;
    int32_t startWidth = 0, controlWidth = 0, endWidth = 0, lastRawWidth = 0;
    int32_t steps = 0;  // step count of the next curve
    int32_t previousTurnDegrees = 180;
    double pi = 0;
    int32_t mergePending = 0;
    int32_t afterTurn = 0;
    int32_t partialStamp = 0;
    int32_t started = 1;
    int32_t drawnOnce = 1;
    StampRecord history[kHistorySize]{};
    int32_t newest = -1;
    // Set on the copy that paints a preview: the end keeps its width.
    bool preview = false;
};

class LineStroker {
public:
    // Inputs beyond these are brought to them before any arithmetic, so no
    // coordinate, width or zoom can overflow the 1/256-pixel fields or make
    // the spread zero.
    static constexpr int32_t kMaxCoordinate = 1 << 20;
    static constexpr int32_t kMaxWidth = 256;
    static constexpr int32_t kMaxZoomFactor = 64;

    LineStroker();

    // Draws one segment (xPrev, yPrev) -> (x, y) of a stroke. width is a
    // thickness level, capped at limit (halved when limit is above 256);
    // colour is 0x00BBGGRR; zoom scales pixels into device pixels.
    void LineBezier(IPixelSurface& surface, int xPrev, int yPrev, int x, int y, int width, uint32_t colour,
                    int32_t position, int limit, float zoom);

    // The stroke reaches a point only once a later one comes: a curve is
    // drawn when the point after its control point is known. DrawPending
    // paints what the segments so far hold back, from the end of the last
    // curve through the points held to (x, y), the newest point, at full
    // width, as the stroke would end there. It changes nothing in the
    // stroke: the pixels are a preview that the caller takes off the surface
    // again before the next segment. Arguments as LineBezier's.
    void DrawPending(IPixelSurface& surface, int x, int y, int width, uint32_t colour, int limit,
                     float zoom) const;
    // The box of device pixels that DrawPending with the newest point (x, y)
    // may paint: left and top inside, right and bottom outside; empty
    // (right <= left) when it paints nothing.
    struct PixelBox {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
    };
    PixelBox PendingBounds(int x, int y, float zoom) const;
    // The box of the device pixels painted since the last call (empty when
    // none), so that a caller shows only what changed.
    PixelBox TakePaintedBox();

    const LineState& State() const { return m_state; }

private:
    enum class StampShape { Dot, Line };

    void DrawCurve();
    void DrawDot(int x, int y, int width);
    void Stamp(int x, int y, int offset, int sx, int sy, int a, int b, StampShape shape);
    void BlendPixel(int x, int y, int distance);
    void UpdateMasks(LinePoint previousPixel, LinePoint pixel, LinePoint previousPrecise, LinePoint precise);
    void AddHistory(LinePoint pixel, LinePoint precise, int width);
    const StampRecord* HistoryBefore(int k) const;
    int TurnAngle(LinePoint p1, LinePoint p2, LinePoint p3) const;

    void NotePainted(int x, int y, int size);

    LineState m_state;
    PixelBox m_painted;
    // Only for the duration of one LineBezier call.
    IPixelSurface* m_surface = nullptr;
};

}  // namespace linedraw
