#pragma once

#include <cstdint>

#include "board/common/Geometry.h"
#include "board/stream/BoardPoint.h"

namespace board {

// The direction from `centre` to `p` in degrees, counter-clockwise on the
// screen from the direction to the right (page y grows downwards), in the
// range above 0 up to and including 360: straight right gives 360, above 90,
// left 180, below 270, and a point on the centre 360.
float AngleOfPoint(const BoardPoint& p, const BoardPoint& centre);

// The distance between two points, truncated to whole pixels.
int32_t PointDistance(const BoardPoint& a, const BoardPoint& b);

// The point of a circle where a rubber-band arc at `startDegrees` begins,
// each coordinate truncated toward zero.
POINT ArcBandStart(int32_t x, int32_t y, int32_t radius, float startDegrees);

// The smallest rectangle holding both normalised rectangles, also when one
// or both have no area: a horizontal or vertical band still spans its line,
// where UnionRect would drop it.
RECT SpanUnion(const RECT& a, const RECT& b);

}  // namespace board
