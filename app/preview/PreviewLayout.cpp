/*
 * Pure arithmetic for a single column of thumbnails. ContentSize and ItemRect share one item
 * height and step, which ties the scroll range to the places drawn; ScrollStep proposes a position
 * and ClampScroll brings it into range.
 */
#include "app/preview/PreviewLayout.h"

#include <algorithm>

namespace {

enum ScrollRequest {
    kLineUp = 0,
    kLineDown = 1,
    kPageUp = 2,
    kPageDown = 3,
    kThumbPosition = 4,
    kThumbTrack = 5
};

}  // namespace

PreviewContentSize PreviewLayout::ContentSize(int32_t clientWidth, int32_t itemCount)
{
    // A width of 200 gives (600 - 60) / 4 = 135, so three items take 3 * 155 = 465 pixels.
    const int32_t itemHeight = (3 * clientWidth - 3 * 2 * kMarginPixels) / 4;
    return PreviewContentSize{clientWidth,
                              itemCount > 0 ? itemCount * (itemHeight + kGapPixels) : kGapPixels};
}

PreviewItemRect PreviewLayout::ItemRect(int32_t clientWidth, int32_t index, PreviewScroll scroll)
{
    const int32_t width = clientWidth - 2 * kMarginPixels;
    const int32_t height = width * 3 / 4;
    // Must stay equal to the step in ContentSize. At width 200, item 2 starts at 10 + 2 * 155 =
    // 320 unscrolled.
    const int32_t step = (3 * clientWidth - 3 * 2 * kMarginPixels) / 4 + kGapPixels;
    return PreviewItemRect{kMarginPixels - scroll.x, kMarginPixels - scroll.y + index * step, width, height};
}

PreviewScroll PreviewLayout::ClampScroll(PreviewScroll wanted, PreviewContentSize content,
                                         int32_t clientWidth, int32_t clientHeight)
{
    PreviewScroll clamped;
    clamped.x = std::max(std::min(wanted.x, content.width - clientWidth), 0);
    // Content shorter than the client area, say 465 against 800, gives -335 here, which the outer
    // max turns into 0.
    clamped.y = std::max(std::min(wanted.y, content.height - clientHeight), 0);
    return clamped;
}

int32_t PreviewLayout::ScrollStep(int32_t current, int request, int32_t thumb)
{
    // Results are not limited here: a line up from 3 gives -2, so the caller has to clamp.
    switch (request) {
        case kLineUp:
            return current - kLineStepPixels;
        case kLineDown:
            return current + kLineStepPixels;
        case kPageUp:
            return current - kPageUpPixels;
        case kPageDown:
            return current + kPageDownPixels;
        case kThumbPosition:
        case kThumbTrack:
            return thumb;
        default:
            return current;
    }
}
