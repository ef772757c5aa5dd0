#pragma once
// The hit tests that elements share. All arithmetic is 64-bit, so no
// region and no element within the stored-value limits can overflow it.

#include <cstdint>

#include "board/elements/IDrawElem.h"
#include "board/stream/BoardPoint.h"

// Whether the segment from `start` to `end` touches the region. Pen width
// takes no part. Line, underline and handwrite elements use it.
bool SegmentHitsBox(const BoardPoint& start, const BoardPoint& end, const HitRegion& region);

// Whether the filled disc touches the region, inside included. Circle and
// arc elements use it.
bool DiscHitsBox(const BoardPoint& centre, int32_t radius, const HitRegion& region);

// Whether the box (left, top, right, bottom) and the region's box overlap
// with a non-empty area, as IntersectRect finds it; boxes that only share an
// edge do not.
bool BoxHitsBox(int64_t left, int64_t top, int64_t right, int64_t bottom, const HitRegion& region);
