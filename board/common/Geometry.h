#pragma once
// Rectangles, points and colours of the board in the system's own types.
// On Windows these are RECT, POINT and COLORREF and the rectangle helpers
// are the system's; elsewhere (the host build of tests and fuzzers) they are
// layout-equal stand-ins whose helpers give the same results, so bounds and
// hit tests compute alike in both builds.

#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#else
struct RECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};
struct POINT {
    int32_t x;
    int32_t y;
};
using COLORREF = uint32_t;
#endif

namespace board {

// The rectangle with the given edges.
inline RECT MakeRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    RECT r;
    r.left = left;
    r.top = top;
    r.right = right;
    r.bottom = bottom;
    return r;
}

inline bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Empty: no area (right <= left or bottom <= top), as IsRectEmpty.
bool IsRectEmpty(const RECT& r);

// As SetRectEmpty: all four edges 0.
void SetRectEmpty(RECT& r);

// As UnionRect: the smallest rectangle holding both; an empty operand takes
// no part; false (and an all-zero result) when both are empty.
bool UnionRect(RECT& out, const RECT& a, const RECT& b);

// As IntersectRect: the overlap; false and an all-zero result when the two
// do not overlap (rectangles that only share an edge do not overlap).
bool IntersectRect(RECT& out, const RECT& a, const RECT& b);

// As InflateRect: moves left and top out by (dx, dy) and right and bottom by
// the same amounts.
void InflateRect(RECT& r, int32_t dx, int32_t dy);

// The rectangle with left <= right and top <= bottom spanning the same edges.
RECT NormalizeRect(const RECT& r);

// The normalised rectangle spanned by two corners.
RECT RectFromCorners(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

}  // namespace board
