/*
 * Refuses out-of-range stored numbers by throwing, with one helper building the exception for the
 * range and angle checks.
 */
#include "board/common/StoredValues.h"

#include <cmath>
#include <string>

#include "board/stream/ApErrorCodes.h"
#include "board/stream/CApException.h"

namespace {

[[noreturn]] void ThrowOutOfRange(const char* what)
{
    throw CApException(kErrInvalidBoardFile, std::string(what) + " out of range");
}

}  // namespace

void CheckStoredRange(int64_t value, int64_t low, int64_t high, const char* what)
{
    // Both limits are themselves accepted.
    if (value < low || value > high)
        ThrowOutOfRange(what);
}

void CheckStoredCoordinate(int32_t value, const char* what)
{
    CheckStoredRange(value, -kMaxStoredCoordinate, kMaxStoredCoordinate, what);
}

void CheckStoredAngle(float degrees, const char* what)
{
    // NaN compares false with any limit, so the finite test is what stops it.
    if (!std::isfinite(degrees) || std::fabs(degrees) > kMaxStoredAngleDegrees)
        ThrowOutOfRange(what);
}

TaggedStream& ReadStoredPoint(TaggedStream& stream, BoardPoint& point)
{
    ReadTaggedPoint(stream, point);
    // The point is already overwritten here, so a throw leaves the refused values in it.
    CheckStoredCoordinate(point.x, "Point x");
    CheckStoredCoordinate(point.y, "Point y");
    return stream;
}
