// Input: the bytes of a metafile, walked as an enhanced metafile and as a
// Windows metafile.
//
// Checks: the walk ends with the kit's error or with a stated length inside
// the input, never reads past it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/image/ImageError.h"
#include "platform/image/MetafileRecords.h"

using tamo::image::ImageError;
using tamo::image::MetafileRecords;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        const size_t stated = MetafileRecords::CheckEnhanced(data, size);
        if (stated > size || stated < MetafileRecords::kEnhancedHeaderBytes)
            std::abort();
    } catch (const ImageError&) {
    }
    try {
        const size_t stated = MetafileRecords::CheckWindows(data, size);
        if (stated > size || stated < MetafileRecords::kWindowsHeaderBytes)
            std::abort();
    } catch (const ImageError&) {
    }
    return 0;
}
