#pragma once
// Where a new picture of the screen differs from the one the client has:
// the changed 64 x 64 tiles (aligned with ZRLE's tiles), neighbours in a row
// joined into one rectangle.

#include <vector>

#include "remote/encode/ScreenFrame.h"

namespace morvu {

constexpr int kChangeTileSide = 64;

// Both frames must have the same size.
std::vector<Rect> ChangedTiles(const ScreenFrame& before, const ScreenFrame& after);

// The same for one band of rows starting at `top` (a multiple of the tile
// side, at most a tile high): `band` holds the band's new pixels, rows
// `width` pixels apart; the changed tiles are added to `changed`.
// The smallest part of `area` (within both frames, which have the same
// size) that holds every pixel in which they differ; empty when none does.
// Viewers get fewer pixels than whole tiles that way.
Rect TrimToChanges(const ScreenFrame& before, const ScreenFrame& after, const Rect& area);

void AppendChangedTiles(const ScreenFrame& before, const std::uint32_t* band, int top, int rows,
                        std::vector<Rect>& changed);

}  // namespace morvu
