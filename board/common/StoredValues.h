#pragma once
// Limits on values read from board files and board events. Every value that
// the program itself can make lies well inside them; a value outside can
// only come from a damaged or forged file, and reading it fails with 26005
// before it reaches any arithmetic.

#include <cstdint>

#include "board/stream/BoardPoint.h"
#include "board/stream/TaggedStream.h"

// Page coordinates, both signs.
constexpr int32_t kMaxStoredCoordinate = 1 << 20;
// Radii: the distance between two points within the coordinate limit.
constexpr int32_t kMaxStoredRadius = 3 << 20;
// Angles in degrees, both signs; the tools make angles above 0 up to 360.
constexpr float kMaxStoredAngleDegrees = 360.0f;
// Pen widths: the pens keep 1 to 10, older files carry somewhat more.
constexpr int32_t kMaxStoredPenWidth = 1000;
// Text sizes in pixels: the rectangle's sides (both signs) and the font size.
constexpr int32_t kMaxStoredTextSize = 1 << 20;

// Each throws CApException 26005 naming `what` when the value is outside
// its limit.
void CheckStoredCoordinate(int32_t value, const char* what);
void CheckStoredRange(int64_t value, int64_t low, int64_t high, const char* what);
void CheckStoredAngle(float degrees, const char* what);

// ReadTaggedPoint, then the coordinate check of x and y. The third value
// is kept as read: it is a pressure and takes part in no geometry.
TaggedStream& ReadStoredPoint(TaggedStream& stream, BoardPoint& point);
