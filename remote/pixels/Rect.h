#pragma once
// Framebuffer geometry: points and rectangles whose right and bottom edges
// are exclusive.

#include <algorithm>

namespace morvu {

struct Point {
    int x = 0;
    int y = 0;
};

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    static Rect FromSize(int x, int y, int width, int height) { return {x, y, x + width, y + height}; }

    bool IsEmpty() const { return left >= right || top >= bottom; }
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    long long Area() const { return IsEmpty() ? 0 : static_cast<long long>(Width()) * Height(); }

    // An empty operand yields the other one.
    Rect UnionRect(const Rect& other) const
    {
        if (IsEmpty())
            return other;
        if (other.IsEmpty())
            return *this;
        return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
                std::max(bottom, other.bottom)};
    }

    // Bounds are clamped so that a disjoint pair gives an empty, never an
    // inverted, rectangle.
    Rect Intersect(const Rect& other) const
    {
        Rect r{std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
               std::min(bottom, other.bottom)};
        r.right = std::max(r.right, r.left);
        r.bottom = std::max(r.bottom, r.top);
        return r;
    }

    bool IsInside(const Rect& outer) const
    {
        return left >= outer.left && top >= outer.top && right <= outer.right && bottom <= outer.bottom;
    }

    Rect Translate(const Point& by) const { return {left + by.x, top + by.y, right + by.x, bottom + by.y}; }

    bool operator==(const Rect&) const = default;
};

}  // namespace morvu
