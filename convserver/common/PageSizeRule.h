#pragma once
// The sizes page images are drawn at. Width or height of 0 or less mean
// "not given"; quotients are cut toward zero and worked out in 64 bits, so a
// large request cannot wrap.
#include <cstdint>

namespace tamo::convserver {

struct PixelSize {
    int64_t width = 0;
    int64_t height = 0;
};

// Rendered pages: neither side given gives half the rendered size; one side
// keeps the proportions; both are taken as they are.
PixelSize RenderedPageSize(int64_t width, int64_t height, int64_t targetWidth, int64_t targetHeight);

// Pictures: neither side given keeps the picture's size; one side keeps the
// proportions; both are taken as they are.
PixelSize PicturePageSize(int64_t width, int64_t height, int64_t targetWidth, int64_t targetHeight);

// Both sides at least 1 and at most kMaxPageSidePx.
bool PageSizeDrawable(const PixelSize& size);

}  // namespace tamo::convserver
