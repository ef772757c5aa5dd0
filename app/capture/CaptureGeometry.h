#pragma once
// The arithmetic of the screen-region capture overlay: the dragged rectangle
// and where the board page lies under the window. No windows here, so it is
// checked natively.
#include <cstdint>

struct CaptureRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool operator==(const CaptureRect&) const = default;
};

// The rectangle between two corners given in any order.
CaptureRect NormalizedRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// The smallest rectangle holding both.
CaptureRect UnionRect(const CaptureRect& a, const CaptureRect& b);

// How far a page is moved in to centre it in a client area of `clientSize`
// pixels: half the difference when the page is smaller, else nothing (the
// board canvas shows pages this way).
int32_t CentringOffset(int32_t clientSize, int32_t pageSize);

// The page pixel that window position `windowPos` shows on one axis.
inline int32_t PagePosition(int32_t scroll, int32_t windowPos, int32_t centring)
{
    return scroll + windowPos - centring;
}
