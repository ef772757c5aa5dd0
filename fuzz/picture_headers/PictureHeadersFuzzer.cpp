// Input: the bytes of a GIF, ICO, BMP, PNG or JPEG file.
//
// Checks: every header check ends with the kit's error or passes; a stated
// size is never negative and is 0 by 0 when none is read; a bitmap
// with an alpha mask decodes to a picture whose pixels the file holds, or
// fails with the kit's error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/image/BmpCodec.h"
#include "platform/image/ImageError.h"
#include "platform/image/PictureHeaders.h"

using namespace tamo::image;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        PictureHeaders::CheckGif(data, size);
    } catch (const ImageError&) {
    }
    try {
        PictureHeaders::CheckIco(data, size);
    } catch (const ImageError&) {
    }
    try {
        int64_t width = 0;
        int64_t height = 0;
        if (!PictureHeaders::DeclaredSize(data, size, width, height) && (width != 0 || height != 0))
            std::abort();
        if (width < 0 || height < 0)
            std::abort();
    } catch (const ImageError&) {
    }
    try {
        PictureHeaders::CheckBmp(data, size);
        if (PictureHeaders::BmpHasAlpha(data, size)) {
            const Image image = DecodeAlphaBmp(data, size);
            if (image.IsEmpty() || image.SizeBytes() > size)
                std::abort();
        }
    } catch (const ImageError&) {
    }
    return 0;
}
