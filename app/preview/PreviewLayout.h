#pragma once
// Where the thumbnails of the preview bar lie and how far its column
// scrolls: 4:3 thumbnails 10 pixels from the left and top edges, 20 pixels
// apart. Platform-neutral, so that the arithmetic is checked natively.
#include <cstdint>

struct PreviewItemRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

struct PreviewContentSize {
    int32_t width = 0;
    int32_t height = 0;
};

struct PreviewScroll {
    int32_t x = 0;
    int32_t y = 0;
};

class PreviewLayout {
public:
    static constexpr int32_t kMarginPixels = 10;
    static constexpr int32_t kGapPixels = 20;
    static constexpr int32_t kLineStepPixels = 5;
    // Page-up goes back a long way; page-down only a short one.
    static constexpr int32_t kPageUpPixels = 600;
    static constexpr int32_t kPageDownPixels = 50;

    // The column for `itemCount` thumbnails in a client area `clientWidth` wide.
    static PreviewContentSize ContentSize(int32_t clientWidth, int32_t itemCount);
    // The place of thumbnail `index` in the client area, scrolled by `scroll`.
    static PreviewItemRect ItemRect(int32_t clientWidth, int32_t index, PreviewScroll scroll);
    // A scroll position kept within the content: the upper bound first, then 0.
    static PreviewScroll ClampScroll(PreviewScroll wanted, PreviewContentSize content, int32_t clientWidth,
                                     int32_t clientHeight);
    // The new position of one scroll bar after a scroll request: `request` is
    // the scroll-bar code (SB_LINEUP 0, SB_LINEDOWN 1, SB_PAGEUP 2,
    // SB_PAGEDOWN 3, SB_THUMBPOSITION 4, SB_THUMBTRACK 5), `thumb` the
    // thumb's position; other codes keep `current`.
    static int32_t ScrollStep(int32_t current, int request, int32_t thumb);
};
