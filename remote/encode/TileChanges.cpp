/*
 * Compares two pictures of equal size and reports where they differ. ChangedTiles cuts the new
 * picture into bands and hands each to AppendChangedTiles, which can also be called with a band
 * alone. TrimToChanges narrows a given area down to its differing pixels.
 */
#include "remote/encode/TileChanges.h"

#include <algorithm>
#include <cstring>

namespace morvu {

namespace {

bool TileDiffers(const ScreenFrame& before, const std::uint32_t* band, int top, const Rect& tile)
{
    const std::size_t rowBytes = static_cast<std::size_t>(tile.Width()) * sizeof(std::uint32_t);
    for (int y = tile.top; y < tile.bottom; ++y) {
        // The band's first row is screen row `top`, so y is taken relative to it; the row stride
        // is the old frame's width.
        const std::uint32_t* now = band + static_cast<std::size_t>(y - top) * before.width + tile.left;
        if (std::memcmp(before.Row(y) + tile.left, now, rowBytes) != 0)
            return true;
    }
    return false;
}

}  // namespace

void AppendChangedTiles(const ScreenFrame& before, const std::uint32_t* band, int top, int rows,
                        std::vector<Rect>& changed)
{
    const int bottom = top + rows;
    Rect run;
    for (int x = 0; x < before.width; x += kChangeTileSide) {
        // The last tile is narrower when the width is no multiple of 64. At width 200 it spans 192
        // to 200; if only the second and third tiles changed, one rectangle from 64 to 192
        // results.
        const Rect tile{x, top, std::min(x + kChangeTileSide, before.width), bottom};
        if (!TileDiffers(before, band, top, tile)) {
            if (!run.IsEmpty())
                changed.push_back(run);
            run = Rect();
            continue;
        }
        run = run.UnionRect(tile);
    }
    // A run that reaches the right edge has no unchanged tile after it to close it.
    if (!run.IsEmpty())
        changed.push_back(run);
}

Rect TrimToChanges(const ScreenFrame& before, const ScreenFrame& after, const Rect& area)
{
    const auto rowDiffers = [&](int y) {
        return std::memcmp(before.Row(y) + area.left, after.Row(y) + area.left,
                           static_cast<std::size_t>(area.Width()) * sizeof(std::uint32_t)) != 0;
    };
    int top = area.top;
    while (top < area.bottom && !rowDiffers(top))
        ++top;
    if (top == area.bottom)
        return Rect();
    int bottom = area.bottom;
    // Needs no bound: row `top` is known to differ, so the loop stops there at the latest.
    while (!rowDiffers(bottom - 1))
        --bottom;
    int left = area.right;
    int right = area.left;
    for (int y = top; y < bottom; ++y) {
        const std::uint32_t* was = before.Row(y);
        const std::uint32_t* now = after.Row(y);
        // Each row is searched only outside the columns found so far. If pixels (10,5) and (20,7)
        // differ in a 64 x 64 area at the origin, the result is {10, 5, 21, 8}, right and bottom
        // being exclusive.
        for (int x = area.left; x < left; ++x) {
            if (was[x] != now[x]) {
                left = x;
                break;
            }
        }
        for (int x = area.right - 1; x >= right; --x) {
            if (was[x] != now[x]) {
                right = x + 1;
                break;
            }
        }
    }
    return {left, top, right, bottom};
}

std::vector<Rect> ChangedTiles(const ScreenFrame& before, const ScreenFrame& after)
{
    std::vector<Rect> changed;
    for (int y = 0; y < after.height; y += kChangeTileSide)
        AppendChangedTiles(before, after.Row(y), y, std::min(kChangeTileSide, after.height - y), changed);
    return changed;
}

}  // namespace morvu
