/*
 * Works out the pixel size a page or picture is drawn at and whether that size is allowed; a
 * source side of 0 or less gives 0 by 0, which PageSizeDrawable refuses.
 */
#include "convserver/common/PageSizeRule.h"

#include "convserver/common/ConvLimits.h"

namespace tamo::convserver {

PixelSize RenderedPageSize(int64_t width, int64_t height, int64_t targetWidth, int64_t targetHeight)
{
    if (width <= 0 || height <= 0)
        return {};
    if (targetWidth <= 0 && targetHeight <= 0)
        return {width / 2, height / 2};
    // An 800 by 600 page with only height 300 given becomes 800 * 300 / 600 = 400 wide.
    if (targetWidth <= 0)
        return {width * targetHeight / height, targetHeight};
    if (targetHeight <= 0)
        return {targetWidth, height * targetWidth / width};
    return {targetWidth, targetHeight};
}

PixelSize PicturePageSize(int64_t width, int64_t height, int64_t targetWidth, int64_t targetHeight)
{
    if (width <= 0 || height <= 0)
        return {};
    if (targetWidth <= 0 && targetHeight <= 0)
        return {width, height};
    return RenderedPageSize(width, height, targetWidth, targetHeight);
}

bool PageSizeDrawable(const PixelSize& size)
{
    // Halving a 1 by 1 page cuts to 0, so even a valid source can fail here.
    return size.width >= 1 && size.height >= 1 && size.width <= kMaxPageSidePx &&
           size.height <= kMaxPageSidePx;
}

}  // namespace tamo::convserver
