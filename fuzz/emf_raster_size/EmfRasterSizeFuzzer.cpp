// Input: the bytes of an enhanced metafile.
//
// Checks: a size that is accepted is positive, within the side limit, and
// its 24-bit bitmap within the byte limit; anything else is a MetafileError.
#include <cstdint>
#include <cstdlib>

#include "convserver/metafileraster/EmfRasterSize.h"

using namespace tamo::metafileraster;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        const RasterSize raster = ReadEmfRasterSize(data, size);
        if (raster.width < 1 || raster.height < 1 || raster.width > kMaxRasterSide ||
            raster.height > kMaxRasterSide)
            std::abort();
        if (BitmapRowBytes(raster.width) * raster.height > kMaxRasterBytes)
            std::abort();
    } catch (const MetafileError&) {
    }
    return 0;
}
