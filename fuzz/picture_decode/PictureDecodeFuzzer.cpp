// Decodes arbitrary bytes as a picture: the format sniffing, the size
// limits and the PNG and JPEG readers (libpng, libjpeg-turbo) must refuse
// what they cannot read with the kit's error, never crash or run away with
// memory.
#include <cstddef>
#include <cstdint>
#include <new>

#include "platform/image/ImageCodec.h"
#include "platform/image/ImageError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        const tamo::image::Image image = tamo::image::DecodeImage(data, size);
        if (image.IsEmpty() || image.SizeBytes() != image.StrideBytes() * static_cast<size_t>(image.Height()))
            __builtin_trap();
    } catch (const tamo::image::ImageError&) {
    }
    return 0;
}
