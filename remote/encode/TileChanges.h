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

}  // namespace morvu
