/*
 * Computes the overlay's rectangles and centring from plain integers, without any state.
 */
#include "app/capture/CaptureGeometry.h"

#include <algorithm>

CaptureRect NormalizedRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

CaptureRect UnionRect(const CaptureRect& a, const CaptureRect& b)
{
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

int32_t CentringOffset(int32_t clientSize, int32_t pageSize)
{
    // Integer division drops the odd pixel: 5 spare pixels give an offset of 2.
    return pageSize < clientSize ? (clientSize - pageSize) / 2 : 0;
}
