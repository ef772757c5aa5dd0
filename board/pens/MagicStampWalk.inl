#pragma once
// The walk of stamps along a segment (included by MagicStamp.h).

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace magic_stamp {

template <class Visit>
int WalkStamps(int x0, int y0, int x1, int y1, Visit visit)
{
    int count = 1;
    visit(x0, y0);
    if (x0 == x1 && y0 == y1)
        return count;
    // The walk goes downward.
    if (y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    const int64_t dx = static_cast<int64_t>(x1) - x0;
    const int s = dx >= 0 ? 1 : -1;
    const int64_t ax = std::llabs(dx);
    const int64_t dy = static_cast<int64_t>(y1) - y0;
    if (ax == 0) {
        for (int64_t k = 1; k < dy; ++k, ++count)
            visit(x0, static_cast<int>(y0 + k));
    } else if (dy == 0) {
        const int xm = std::min(x0, x1);
        for (int64_t k = 1; k < ax; ++k, ++count)
            visit(static_cast<int>(xm + k), y0);
    } else if (ax == dy) {
        for (int64_t k = 1; k < ax; ++k, ++count)
            visit(static_cast<int>(x0 + s * k), static_cast<int>(y0 + k));
    } else if (dy > ax) {
        const uint64_t g = (static_cast<uint64_t>(ax) << 16) / static_cast<uint64_t>(dy);
        uint64_t e = 0;
        for (int64_t k = 1; k < dy; ++k, ++count) {
            e += g;
            visit(static_cast<int>(x0 + s * static_cast<int64_t>(e >> 16)), static_cast<int>(y0 + k));
        }
    } else {
        const uint64_t g = (static_cast<uint64_t>(dy) << 16) / static_cast<uint64_t>(ax);
        uint64_t e = 0;
        for (int64_t k = 1; k < ax; ++k, ++count) {
            e += g;
            visit(static_cast<int>(x0 + s * k), static_cast<int>(y0 + static_cast<int64_t>(e >> 16)));
        }
    }
    return count;
}

}  // namespace magic_stamp
