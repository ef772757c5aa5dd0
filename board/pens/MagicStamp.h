#pragma once
// The magic pen's nib: a thin diagonal band of low opacity, from the top-left
// corner of its stamp to the bottom-right, for pen widths 1 to 10.

#include <cstdint>

namespace magic_stamp {

// Opacity runs from 0 to this.
constexpr int kMaxAlpha = 16;

// Stamp sides in pixels for pen width w (1 to 10): 5 x 7 for width 1,
// 23 x 43 for width 10.
constexpr int Width(int penWidth)
{
    return 2 * penWidth + 3;
}
constexpr int Height(int penWidth)
{
    return 4 * penWidth + 3;
}

// The opacity (0 to kMaxAlpha) of the stamp pixel at (row, column), row 0
// at the top; 0 outside the stamp.
uint8_t Alpha(int penWidth, int row, int column);

// The stamps' top-left corners along a segment from (x0, y0) to (x1, y1):
// one at the start, one at each pixel step of the walk between, none at the
// end (the next segment's first stamp covers it). Returns how many it gave.
template <class Visit>
int WalkStamps(int x0, int y0, int x1, int y1, Visit visit);

}  // namespace magic_stamp

#include "board/pens/MagicStampWalk.inl"
