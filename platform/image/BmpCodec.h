#pragma once

#include <string>

#include "platform/image/Image.h"

namespace tamo::image {

// A BMP file of 24 bits per pixel (BI_RGB, rows bottom-up, each padded to
// four bytes), which every program reads; alpha is dropped.
std::string EncodeBmp(const Image& image);

}  // namespace tamo::image
