/*
 * Works out the pixel size at which an enhanced metafile is to be drawn, from its header alone.
 * The header is checked first, then the size comes from the frame rectangle or, if that is empty,
 * from the bounds, and is held to the raster limits. Every refusal is a MetafileError.
 */
#include "convserver/metafileraster/EmfRasterSize.h"

namespace tamo::metafileraster {

namespace {

uint32_t U32(const uint8_t* at)
{
    return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

// Widened to 64 bits so that differences between extreme coordinates cannot overflow.
int64_t I32(const uint8_t* at)
{
    return static_cast<int32_t>(U32(at));
}

// Inclusive rectangle at `at`: left, top, right, bottom.
struct Box {
    int64_t left, top, right, bottom;
};

Box BoxAt(const uint8_t* at)
{
    return {I32(at), I32(at + 4), I32(at + 8), I32(at + 12)};
}

}  // namespace

// Three bytes per pixel, rounded up to a multiple of four: a width of 5 gives 15, then 16.
int64_t BitmapRowBytes(int32_t width)
{
    return (int64_t{width} * 3 + 3) / 4 * 4;
}

RasterSize ReadEmfRasterSize(const uint8_t* bytes, size_t sizeBytes)
{
    if (!bytes || sizeBytes < kEmfHeaderBytes)
        throw MetafileError("The metafile is shorter than its header.");
    if (U32(bytes) != kEmrHeader || U32(bytes + 40) != kEmfSignature)
        throw MetafileError("The file is not an enhanced metafile.");
    const uint32_t headerBytes = U32(bytes + 4);
    if (headerBytes < kEmfHeaderBytes || headerBytes > sizeBytes || headerBytes % 4 != 0)
        throw MetafileError("The metafile header has a wrong size.");
    const uint32_t fileBytes = U32(bytes + 48);
    if (fileBytes < headerBytes || fileBytes > sizeBytes)
        throw MetafileError("The metafile is shorter than its header says.");

    // Adding 1270, half of 2540, rounds to nearest; a frame 2540 units wide, one inch, gives
    // exactly kRasterDpi pixels.
    const Box frame = BoxAt(bytes + 24);
    int64_t width = 0;
    int64_t height = 0;
    if (frame.right > frame.left && frame.bottom > frame.top) {
        // Hundredths of a millimetre to pixels, rounded.
        width = ((frame.right - frame.left) * kRasterDpi + 1270) / 2540;
        height = ((frame.bottom - frame.top) * kRasterDpi + 1270) / 2540;
    } else {
        const Box bounds = BoxAt(bytes + 8);
        // Both edges belong to the picture: 0 to 99 is 100 pixels.
        width = bounds.right - bounds.left + 1;
        height = bounds.bottom - bounds.top + 1;
    }
    // A very small frame can also round to zero.
    if (width < 1 || height < 1)
        throw MetafileError("The metafile has an empty picture.");
    if (width > kMaxRasterSide || height > kMaxRasterSide)
        throw MetafileError("The metafile's picture is too large.");
    const RasterSize size{static_cast<int32_t>(width), static_cast<int32_t>(height)};
    if (BitmapRowBytes(size.width) * size.height > kMaxRasterBytes)
        throw MetafileError("The metafile's picture is too large.");
    return size;
}

}  // namespace tamo::metafileraster
