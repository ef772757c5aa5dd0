#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/image/Image.h"

namespace tamo::image {

// JPEG through libjpeg-turbo. Decoding checks the stated size against the
// kit's limits before it allocates, caps the library's own working memory
// and the number of progressive scans, and throws ImageError for any fault.
Image DecodeJpeg(const uint8_t* bytes, size_t sizeBytes);

constexpr int kDefaultJpegQuality = 90;

// Baseline JPEG at `quality` (1 to 100, clamped); alpha is dropped.
std::string EncodeJpeg(const Image& image, int quality = kDefaultJpegQuality);

}  // namespace tamo::image
