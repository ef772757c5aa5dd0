#pragma once

#include <cstdint>

#include "platform/image/Image.h"

namespace tamo::image {

// The picture brought to a new size with a separable cubic filter
// (Catmull-Rom). When shrinking, the filter widens with the scale so every
// source pixel contributes: thumbnails stay smooth instead of sparkling.
// Throws ImageError kTooLarge for a size out of the kit's limits; an empty
// source gives an empty result.
Image Resample(const Image& source, int32_t width, int32_t height);

}  // namespace tamo::image
