#include "platform/image/PictureHeaders.h"

#include "platform/image/ImageError.h"
#include "platform/image/LittleEndian.h"

namespace tamo::image {

namespace {

constexpr size_t kGifScreenBytes = 13;
constexpr uint8_t kGifGlobalTable = 0x80;
constexpr size_t kIcoHeaderBytes = 6;
constexpr size_t kIcoEntryBytes = 16;
constexpr size_t kBmpInfoMinBytes = 12;     // the old core header
constexpr size_t kBmpMaskedInfoBytes = 56;  // headers that carry an alpha mask
constexpr size_t kBmpBitsAt = 28;           // from the file's start
constexpr size_t kBmpCompressionAt = 30;
constexpr size_t kBmpAlphaMaskAt = 66;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBiAlphaBitfields = 6;

[[noreturn]] void Corrupt(const char* what)
{
    throw ImageError(ImageErrorCode::kCorrupt, what);
}

}  // namespace

void PictureHeaders::CheckGif(const uint8_t* bytes, size_t sizeBytes)
{
    if (bytes == nullptr || sizeBytes < kGifScreenBytes)
        Corrupt("GIF: truncated header");
    if (Le16(bytes + 6) == 0 || Le16(bytes + 8) == 0)
        Corrupt("GIF: empty logical screen");
    const uint8_t flags = bytes[10];
    if ((flags & kGifGlobalTable) != 0 && sizeBytes - kGifScreenBytes < size_t{3} << ((flags & 7) + 1))
        Corrupt("GIF: truncated colour table");
}

void PictureHeaders::CheckIco(const uint8_t* bytes, size_t sizeBytes)
{
    if (bytes == nullptr || sizeBytes < kIcoHeaderBytes)
        Corrupt("ICO: truncated header");
    const uint16_t count = Le16(bytes + 4);
    if (count == 0)
        Corrupt("ICO: no images");
    const size_t directoryEnd = kIcoHeaderBytes + size_t{count} * kIcoEntryBytes;
    if (directoryEnd > sizeBytes)
        Corrupt("ICO: truncated directory");
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t* entry = bytes + kIcoHeaderBytes + size_t{i} * kIcoEntryBytes;
        const uint64_t imageBytes = Le32(entry + 8);
        const uint64_t imageAt = Le32(entry + 12);
        if (imageBytes == 0 || imageAt < directoryEnd || imageAt + imageBytes > sizeBytes)
            Corrupt("ICO: image outside the file");
    }
}

void PictureHeaders::CheckBmp(const uint8_t* bytes, size_t sizeBytes)
{
    if (bytes == nullptr || sizeBytes < kBmpFileHeaderBytes + 4)
        Corrupt("BMP: truncated header");
    const uint32_t infoBytes = Le32(bytes + kBmpFileHeaderBytes);
    if (infoBytes < kBmpInfoMinBytes || infoBytes > sizeBytes - kBmpFileHeaderBytes)
        Corrupt("BMP: truncated header");
    if (Le32(bytes + 10) > sizeBytes)
        Corrupt("BMP: pixels outside the file");
}

bool PictureHeaders::BmpHasAlpha(const uint8_t* bytes, size_t sizeBytes)
{
    if (bytes == nullptr || sizeBytes < kBmpAlphaMaskAt + 4)
        return false;
    const uint32_t infoBytes = Le32(bytes + kBmpFileHeaderBytes);
    if (infoBytes < 40 || Le16(bytes + kBmpBitsAt) != 32)
        return false;
    const uint32_t compression = Le32(bytes + kBmpCompressionAt);
    // The alpha mask lies at the same place for both: inside a V3, V4 or V5
    // header, or as the fourth mask after a 40-byte one.
    const bool masked =
        (compression == kBiBitfields && infoBytes >= kBmpMaskedInfoBytes) || compression == kBiAlphaBitfields;
    return masked && Le32(bytes + kBmpAlphaMaskAt) != 0;
}

}  // namespace tamo::image
