#pragma once
// What the server told the client at initialisation. The screen-stream
// writer stores the first 20 bytes (size and pixel format) as they lie in
// memory, so their layout is fixed.

#include <cstddef>
#include <cstdint>
#include <string>

#include "remote/pixels/PixelFormat.h"

namespace morvu {

struct RfbSessionInfo {
    std::uint16_t width = 0;  // framebuffer width in pixels, host order
    std::uint16_t height = 0;
    PixelFormat pixelFormat;  // after initialisation: the format the client asked for
    std::string desktopName;
};

// width, height and the 16-byte pixel format, with no padding between them
constexpr std::size_t kRfbSessionInfoStoredBytes = 20;
static_assert(alignof(PixelFormat) == 2 && sizeof(PixelFormat) == 16,
              "stored layout of the session description");

}  // namespace morvu
