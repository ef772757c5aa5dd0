/*
 * Reads and patches the frame size inside a media type's format block, where the bitmap header
 * starts at byte 48, so width is at 52 and height at 56.
 */
#include "platform/wmf/asf/MediaType.h"

#include "platform/wmf/asf/ByteWriter.h"

namespace tamo::wmf::asf {

bool ReadVideoFrameSize(const MediaType& type, VideoFrameSize* size)
{
    if (type.formatType != ids::kFormatVideoInfo ||
        type.format.size() < kVideoInfoHeaderBytes + kBitmapInfoHeaderBytes) {
        return false;
    }
    const uint8_t* bitmap = type.format.data() + kVideoInfoBitmapOffset;
    size->width = ReadI32(bitmap + 4);
    size->height = ReadI32(bitmap + 8);
    return true;
}

// Checks only the length, 48 + 40 = 88 bytes; the caller must know that the block is a
// VIDEOINFOHEADER.
void WriteVideoFrameSize(MediaType& type, VideoFrameSize size)
{
    if (type.format.size() < kVideoInfoHeaderBytes + kBitmapInfoHeaderBytes)
        return;
    ByteWriter writer(type.format);
    writer.PatchU32(kVideoInfoBitmapOffset + 4, static_cast<uint32_t>(size.width));
    writer.PatchU32(kVideoInfoBitmapOffset + 8, static_cast<uint32_t>(size.height));
}

}  // namespace tamo::wmf::asf
