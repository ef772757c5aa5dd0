/*
 * Does the board's rectangle arithmetic, forwarding to Win32 on Windows and computing the results
 * by hand elsewhere. The hand-written union and intersection both rely on IsRectEmpty to sort out
 * empty operands before they compare edges. Normalising is shared by both builds and puts swapped
 * edges in order.
 */
#include "board/common/Geometry.h"

#include <algorithm>

namespace board {

#ifdef _WIN32

bool IsRectEmpty(const RECT& r)
{
    return ::IsRectEmpty(&r) != FALSE;
}
void SetRectEmpty(RECT& r)
{
    ::SetRectEmpty(&r);
}
bool UnionRect(RECT& out, const RECT& a, const RECT& b)
{
    return ::UnionRect(&out, &a, &b) != FALSE;
}
bool IntersectRect(RECT& out, const RECT& a, const RECT& b)
{
    return ::IntersectRect(&out, &a, &b) != FALSE;
}
void InflateRect(RECT& r, int32_t dx, int32_t dy)
{
    ::InflateRect(&r, dx, dy);
}

#else

bool IsRectEmpty(const RECT& r)
{
    return r.left >= r.right || r.top >= r.bottom;
}

void SetRectEmpty(RECT& r)
{
    r = MakeRect(0, 0, 0, 0);
}

bool UnionRect(RECT& out, const RECT& a, const RECT& b)
{
    const bool aEmpty = IsRectEmpty(a);
    const bool bEmpty = IsRectEmpty(b);
    if (aEmpty && bEmpty) {
        SetRectEmpty(out);
        return false;
    }
    if (aEmpty) {
        out = b;
    } else if (bEmpty) {
        out = a;
    } else {
        // The new rectangle is complete before out is assigned, so out may be the same object as a
        // or b.
        out = MakeRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                       std::max(a.bottom, b.bottom));
    }
    return true;
}

bool IntersectRect(RECT& out, const RECT& a, const RECT& b)
{
    if (IsRectEmpty(a) || IsRectEmpty(b)) {
        SetRectEmpty(out);
        return false;
    }
    // For spans 0 to 10 and 10 to 20 this gives left 10 and right 10, which counts as empty below.
    const RECT overlap = MakeRect(std::max(a.left, b.left), std::max(a.top, b.top),
                                  std::min(a.right, b.right), std::min(a.bottom, b.bottom));
    if (IsRectEmpty(overlap)) {
        SetRectEmpty(out);
        return false;
    }
    out = overlap;
    return true;
}

void InflateRect(RECT& r, int32_t dx, int32_t dy)
{
    // Negative amounts shrink: 0 to 4 with dx -3 becomes 3 to 1, an empty rectangle.
    r.left -= dx;
    r.top -= dy;
    r.right += dx;
    r.bottom += dy;
}

#endif

RECT NormalizeRect(const RECT& r)
{
    return MakeRect(std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                    std::max(r.top, r.bottom));
}

RECT RectFromCorners(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    return NormalizeRect(MakeRect(x0, y0, x1, y1));
}

}  // namespace board
