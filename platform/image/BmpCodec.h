#pragma once

#include <string>

#include "platform/image/Image.h"

namespace tamo::image {

// A BMP file of 24 bits per pixel (BI_RGB, rows bottom-up, each padded to
// four bytes), which every program reads; alpha is dropped.
std::string EncodeBmp(const Image& image);

// A 32-bit BMP whose bit fields name an alpha mask (PictureHeaders::
// BmpHasAlpha), read with its straight alpha; the system's codecs decode
// every other BMP.
Image DecodeAlphaBmp(const uint8_t* bytes, size_t sizeBytes);

}  // namespace tamo::image
