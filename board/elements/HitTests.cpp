/*
 * Integer hit tests of a segment, a disc and a box against a region. The segment and disc tests
 * measure from the region's centre and count a bare touch as a hit; the box test compares edges
 * and does not. No state is kept between calls.
 */
#include "board/elements/HitTests.h"

#include <algorithm>

namespace {

int64_t Abs64(int64_t v)
{
    return v < 0 ? -v : v;
}

}  // namespace

bool SegmentHitsBox(const BoardPoint& start, const BoardPoint& end, const HitRegion& region)
{
    const int64_t dx = int64_t{end.x} - start.x;
    const int64_t dy = int64_t{end.y} - start.y;
    const int64_t hx = dx / 2;
    const int64_t hy = dy / 2;
    const int64_t ex = start.x + hx - region.cx;
    const int64_t ey = start.y + hy - region.cy;
    const int64_t hw = region.halfWidth;
    const int64_t hh = region.halfHeight;
    if (Abs64(ex) > hw + Abs64(hx) || Abs64(ey) > hh + Abs64(hy))
        return false;
    // The last axis is the segment's normal. From (0, 0) to (10, 10) against centre (8, 2) with
    // half sizes 1, ex is -3 and ey is 3: 60 exceeds 20, a miss although the bounding boxes
    // overlap. A zero-length segment gives 0 <= 0, so the check above decides alone.
    return Abs64(dy * ex - dx * ey) <= Abs64(dx) * hh + hw * Abs64(dy);
}

bool DiscHitsBox(const BoardPoint& centre, int32_t radius, const HitRegion& region)
{
    const int64_t adx = Abs64(int64_t{centre.x} - region.cx);
    const int64_t ady = Abs64(int64_t{centre.y} - region.cy);
    const int64_t hw = region.halfWidth;
    const int64_t hh = region.halfHeight;
    const bool insideX = adx <= hw;
    const bool insideY = ady <= hh;
    if (insideX && insideY)
        return true;
    if (!insideX && insideY)
        return adx - hw <= radius;
    if (insideX && !insideY)
        return ady - hh <= radius;
    const int64_t gapX = adx - hw;
    const int64_t gapY = ady - hh;
    // Either gap alone beyond the radius misses; otherwise both squares fit.
    if (gapX > radius || gapY > radius)
        return false;
    // Outside on both axes the nearest point is a corner: gaps 3 and 4 touch radius 5 (25 <= 25),
    // gaps 4 and 4 miss (32).
    const uint64_t sum = static_cast<uint64_t>(gapX * gapX) + static_cast<uint64_t>(gapY * gapY);
    return sum <= static_cast<uint64_t>(int64_t{radius} * radius);
}

bool BoxHitsBox(int64_t left, int64_t top, int64_t right, int64_t bottom, const HitRegion& region)
{
    const int64_t regionLeft = int64_t{region.cx} - region.halfWidth;
    const int64_t regionRight = int64_t{region.cx} + region.halfWidth;
    const int64_t regionTop = int64_t{region.cy} - region.halfHeight;
    const int64_t regionBottom = int64_t{region.cy} + region.halfHeight;
    // A region with a zero half size never hits, as its two edges coincide.
    return std::max(left, regionLeft) < std::min(right, regionRight) &&
           std::max(top, regionTop) < std::min(bottom, regionBottom);
}
