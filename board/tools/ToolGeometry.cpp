/*
 * Angle, distance and rectangle arithmetic for tools that draw rubber bands. Angles count
 * counter-clockwise while page y grows downwards, so the sign flips on the way in and out; results
 * too large for 32 bits are clamped.
 */
#include "board/tools/ToolGeometry.h"

#include <algorithm>
#include <cmath>

namespace board {

namespace {

// Degrees per radian and radians per degree in the single precision the
// rubber bands and angles have always used.
constexpr double kDegreesPerRadian = 57.295784;
constexpr float kRadiansPerDegree = 0.017453292f;

int32_t ClampToInt32(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

// A point straight above has a negative dy, so atan2 gives -90 and the result is 90; one straight
// below gives 90 and becomes 270.
float AngleOfPoint(const BoardPoint& p, const BoardPoint& centre)
{
    const double dy = static_cast<double>(p.y) - centre.y;
    const double dx = static_cast<double>(p.x) - centre.x;
    const float a = static_cast<float>(std::atan2(dy, dx) * kDegreesPerRadian);
    return a >= 0 ? 360.0f - a : -a;
}

int32_t PointDistance(const BoardPoint& a, const BoardPoint& b)
{
    const double dx = static_cast<double>(b.x) - a.x;
    const double dy = static_cast<double>(b.y) - a.y;
    const double d = std::sqrt(dx * dx + dy * dy);
    // Converting a double beyond the int32_t range is undefined, so it is capped first.
    return d >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(d);
}

POINT ArcBandStart(int32_t x, int32_t y, int32_t radius, float startDegrees)
{
    // A start of 90 becomes -90 degrees, whose sine of -1 puts the point above the centre.
    const float a0 = startDegrees <= 180.0f ? -startDegrees * kRadiansPerDegree
                                            : (360.0f - startDegrees) * kRadiansPerDegree;
    POINT start;
    start.x = ClampToInt32(static_cast<int64_t>(std::trunc(x + radius * std::cos(a0))));
    start.y = ClampToInt32(static_cast<int64_t>(std::trunc(y + radius * std::sin(a0))));
    return start;
}

RECT SpanUnion(const RECT& a, const RECT& b)
{
    return MakeRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                    std::max(a.bottom, b.bottom));
}

}  // namespace board
