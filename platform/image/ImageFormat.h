#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tamo::image {

// Picture formats by the numbers the page pictures and the conversion server
// use; 0 is "no format", for which every save fails.
enum class ImageFormat : int32_t {
    kNone = 0,
    kBmp = 1,
    kJpeg = 2,
    kGif = 3,
    kPng = 4,
    kIco = 5,
    kWmf = 6,
    kEmf = 7,
};

// The format a picture file is saved in by the text after its last dot,
// case-insensitive: none (no dot or nothing after it) is JPEG; "bmp", "jpg",
// "jpeg", "gif" and "png" are theirs; anything else is kNone.
ImageFormat FormatFromExtension(std::string_view path);

// The format of picture bytes by their signature; kNone when unknown.
ImageFormat SniffFormat(const uint8_t* bytes, size_t sizeBytes);

// "bmp", "jpg", "gif", "png", ... ; "" for kNone.
const char* FormatExtension(ImageFormat format);

}  // namespace tamo::image
