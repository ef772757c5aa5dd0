#include "remote/encode/TileChanges.h"

#include <algorithm>
#include <cstring>

namespace morvu {

namespace {

bool TileDiffers(const ScreenFrame& before, const ScreenFrame& after, const Rect& tile)
{
    const std::size_t rowBytes = static_cast<std::size_t>(tile.Width()) * sizeof(std::uint32_t);
    for (int y = tile.top; y < tile.bottom; ++y) {
        if (std::memcmp(before.Row(y) + tile.left, after.Row(y) + tile.left, rowBytes) != 0)
            return true;
    }
    return false;
}

}  // namespace

std::vector<Rect> ChangedTiles(const ScreenFrame& before, const ScreenFrame& after)
{
    std::vector<Rect> changed;
    for (int y = 0; y < after.height; y += kChangeTileSide) {
        const int bottom = std::min(y + kChangeTileSide, after.height);
        Rect run;
        for (int x = 0; x < after.width; x += kChangeTileSide) {
            const Rect tile{x, y, std::min(x + kChangeTileSide, after.width), bottom};
            if (!TileDiffers(before, after, tile)) {
                if (!run.IsEmpty())
                    changed.push_back(run);
                run = Rect();
                continue;
            }
            run = run.UnionRect(tile);
        }
        if (!run.IsEmpty())
            changed.push_back(run);
    }
    return changed;
}

}  // namespace morvu
