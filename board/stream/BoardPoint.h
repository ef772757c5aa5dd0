#pragma once

#include <cstdint>

// A page point. The third value travels with the point; on points that
// canvases hand to tools and pens it is the pen pressure, 0 to 255.
struct BoardPoint {
    int32_t x = 0;
    int32_t y = 0;
    int32_t pressure = 0;

    friend bool operator==(const BoardPoint&, const BoardPoint&) = default;
};
