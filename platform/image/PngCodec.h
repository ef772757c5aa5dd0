#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/image/Image.h"

namespace tamo::image {

// PNG through libpng. Decoding checks the stated size against the kit's
// limits before it allocates the pixels; any fault of the data throws
// ImageError (kCorrupt, kTooLarge).
Image DecodePng(const uint8_t* bytes, size_t sizeBytes);

// An opaque picture is written as 24-bit colour, one with translucent
// pixels with its alpha.
std::string EncodePng(const Image& image);

}  // namespace tamo::image
