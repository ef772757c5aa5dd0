/*
 * Reads the headers of GIF, ICO, BMP, PNG and JPEG data straight from the bytes, without decoding
 * pixels, to refuse damaged ones and to learn sizes. The methods share no state and can be called
 * in any order. DeclaredSize sniffs the format and then picks the reader for it. Corrupt throws,
 * so code after a test can rely on what was tested; BmpHasAlpha instead answers false for data too
 * short to tell. GIF, ICO and BMP fields are little-endian, PNG and JPEG fields big-endian.
 */
#include "platform/image/PictureHeaders.h"

#include <cstring>

#include "platform/image/ImageError.h"
#include "platform/image/ImageFormat.h"
#include "platform/image/LittleEndian.h"

namespace tamo::image {

namespace {

// Six bytes of signature and version, then the seven-byte logical screen descriptor.
constexpr size_t kGifScreenBytes = 13;
constexpr uint8_t kGifGlobalTable = 0x80;
constexpr uint8_t kGifExtension = 0x21;
constexpr uint8_t kGifImage = 0x2C;
constexpr size_t kGifImageDescriptorBytes = 10;
constexpr size_t kIcoHeaderBytes = 6;
constexpr size_t kIcoEntryBytes = 16;
constexpr size_t kBmpInfoMinBytes = 12;     // the old core header
constexpr size_t kBmpMaskedInfoBytes = 56;  // headers that carry an alpha mask
constexpr size_t kBmpBitsAt = 28;           // from the file's start
constexpr size_t kBmpCompressionAt = 30;
// The information header starts at 14, so a 40-byte one ends at 54; three 4-byte colour masks
// follow, which puts the alpha mask at 66.
constexpr size_t kBmpAlphaMaskAt = 66;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBiAlphaBitfields = 6;
constexpr size_t kBmpWidthAt = 18;
constexpr size_t kPngIhdrEnd = 24;  // signature, chunk length and type, width, height
constexpr size_t kPngWidthAt = 16;
constexpr size_t kPngHeightAt = 20;

[[noreturn]] void Corrupt(const char* what)
{
    throw ImageError(ImageErrorCode::kCorrupt, what);
}

uint32_t Be32(const uint8_t* p)
{
    // Each byte is widened before its shift: as a plain int, a first byte of 0x80 or more would
    // overflow when shifted by 24.
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

uint16_t Be16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

// A start-of-frame marker: every coding process but the differential ones
// libjpeg refuses anyway (0xC4 is DHT, 0xC8 reserved, 0xCC DAC).
bool IsStartOfFrame(uint8_t marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The first frame header, found the way libjpeg finds it: segments are
// skipped by their lengths, stray bytes before a marker are passed over,
// and the scan may not begin before it.
void JpegFrameSize(const uint8_t* bytes, size_t sizeBytes, int64_t& width, int64_t& height)
{
    size_t at = 2;  // after SOI
    for (;;) {
        while (at < sizeBytes && bytes[at] != 0xFF)
            ++at;
        // A marker may be preceded by several FF fill bytes, so the marker code is the first byte
        // after the whole run.
        while (at < sizeBytes && bytes[at] == 0xFF)
            ++at;
        if (at >= sizeBytes)
            Corrupt("JPEG: no frame header");
        const uint8_t marker = bytes[at++];
        // A stuffed zero is no marker; the others here have no segment.
        if (marker == 0x00 || marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (marker == 0xDA || marker == 0xD9)
            Corrupt("JPEG: no frame header before the scan");
        if (sizeBytes - at < 2)
            Corrupt("JPEG: truncated segment");
        // The length counts its own two bytes but not the marker, so a value below 2 is
        // impossible.
        const size_t segmentBytes = Be16(bytes + at);
        if (segmentBytes < 2 || segmentBytes > sizeBytes - at)
            Corrupt("JPEG: truncated segment");
        if (IsStartOfFrame(marker)) {
            // Length (2), sample precision (1), height (2) and width (2) make 7 bytes: 00 11 08 01
            // E0 02 80 gives height 480 and width 640.
            if (segmentBytes < 7)
                Corrupt("JPEG: truncated frame header");
            height = Be16(bytes + at + 3);
            width = Be16(bytes + at + 5);
            return;
        }
        // The offset stands on the length field, so adding the length lands just after the
        // segment, where the next marker is sought.
        at += segmentBytes;
    }
}

}  // namespace

void PictureHeaders::CheckGif(const uint8_t* bytes, size_t sizeBytes)
{
    ReadGifLayout(bytes, sizeBytes);
}

GifLayout PictureHeaders::ReadGifLayout(const uint8_t* bytes, size_t sizeBytes)
{
    if (bytes == nullptr || sizeBytes < kGifScreenBytes)
        Corrupt("GIF: truncated header");
    GifLayout layout;
    layout.screenWidth = Le16(bytes + 6);
    layout.screenHeight = Le16(bytes + 8);
    if (layout.screenWidth == 0 || layout.screenHeight == 0)
        Corrupt("GIF: empty logical screen");
    const uint8_t flags = bytes[10];
    size_t at = kGifScreenBytes;
    if ((flags & kGifGlobalTable) != 0) {
        // The low three bits n stand for 2^(n+1) colours: 7 gives 256 entries, or 768 bytes.
        const size_t entries = size_t{1} << ((flags & 7) + 1);
        if (sizeBytes - kGifScreenBytes < 3 * entries)
            Corrupt("GIF: truncated colour table");
        const uint8_t index = bytes[11];
        // An index outside the table does not fail the file; the background then stays 0, which is
        // transparent.
        if (index < entries) {
            const uint8_t* rgb = bytes + kGifScreenBytes + 3 * size_t{index};
            layout.background = 0xFF000000u | uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
        }
        at += 3 * entries;
    }
    // Extensions (each a label and data sub-blocks) may come before the frame.
    while (at < sizeBytes && bytes[at] == kGifExtension) {
        // Steps over the introducer and label, then over sub-blocks of a count byte and that many
        // data bytes, up to a zero count. An extension of 21 F9 04, four data bytes and 00 takes 2
        // + 5 + 1 = 8 bytes. The offset may run past the end; the loops test it before reading,
        // and the check after them refuses it.
        at += 2;
        while (at < sizeBytes && bytes[at] != 0)
            at += size_t{bytes[at]} + 1;
        ++at;
    }
    // The offset is tested first, so the subtraction at the end cannot wrap below zero.
    if (at >= sizeBytes || bytes[at] != kGifImage || sizeBytes - at < kGifImageDescriptorBytes)
        Corrupt("GIF: no frame");
    layout.left = Le16(bytes + at + 1);
    layout.top = Le16(bytes + at + 3);
    layout.width = Le16(bytes + at + 5);
    layout.height = Le16(bytes + at + 7);
    if (layout.width == 0 || layout.height == 0)
        Corrupt("GIF: empty frame");
    // The four values come from 16-bit fields, so their sums fit easily in 32 bits.
    if (layout.left + layout.width > layout.screenWidth || layout.top + layout.height > layout.screenHeight)
        Corrupt("GIF: frame outside the logical screen");
    return layout;
}

void PictureHeaders::CheckIco(const uint8_t* bytes, size_t sizeBytes)
{
    if (bytes == nullptr || sizeBytes < kIcoHeaderBytes)
        Corrupt("ICO: truncated header");
    const uint16_t count = Le16(bytes + 4);
    if (count == 0)
        Corrupt("ICO: no images");
    // Two images make a directory that ends at 6 + 2 * 16 = 38, the lowest offset their data may
    // have.
    const size_t directoryEnd = kIcoHeaderBytes + size_t{count} * kIcoEntryBytes;
    if (directoryEnd > sizeBytes)
        Corrupt("ICO: truncated directory");
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t* entry = bytes + kIcoHeaderBytes + size_t{i} * kIcoEntryBytes;
        const uint64_t imageBytes = Le32(entry + 8);
        const uint64_t imageAt = Le32(entry + 12);
        // Offset and size are 32-bit fields added in 64 bits, so a large pair cannot wrap to a
        // small sum and pass.
        if (imageBytes == 0 || imageAt < directoryEnd || imageAt + imageBytes > sizeBytes)
            Corrupt("ICO: image outside the file");
    }
}

void PictureHeaders::CheckBmp(const uint8_t* bytes, size_t sizeBytes)
{
    // The extra 4 bytes are the information header's own size, read next; they also keep the
    // subtraction below from wrapping.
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
    // The mask's last byte is at 69, so with 70 bytes present the reads below stay inside the
    // data.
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
    // A 40-byte header with kBiBitfields has only three masks, so what follows them at 66 is not
    // taken for an alpha mask.
    return masked && Le32(bytes + kBmpAlphaMaskAt) != 0;
}

bool PictureHeaders::DeclaredSize(const uint8_t* bytes, size_t sizeBytes, int64_t& width, int64_t& height)
{
    switch (SniffFormat(bytes, sizeBytes)) {
        case ImageFormat::kPng:
            // IHDR must be the first chunk after the 8-byte signature, and its data is 13 bytes
            // long.
            if (sizeBytes < kPngIhdrEnd || Be32(bytes + 8) != 13 || std::memcmp(bytes + 12, "IHDR", 4) != 0)
                Corrupt("PNG: no image header");
            // The stated size is passed on as it is, zero or huge; weighing it against limits is
            // left to the caller.
            width = Be32(bytes + kPngWidthAt);
            height = Be32(bytes + kPngHeightAt);
            return true;
        case ImageFormat::kJpeg:
            JpegFrameSize(bytes, sizeBytes, width, height);
            return true;
        case ImageFormat::kBmp: {
            CheckBmp(bytes, sizeBytes);
            // The old core header keeps its sides as 16-bit values, later ones as signed 32-bit.
            // CheckBmp has shown that at least 14 + 12 = 26 bytes are present, which covers both
            // layouts, as the longer ends at byte 25.
            if (Le32(bytes + kBmpFileHeaderBytes) < 40) {
                width = Le16(bytes + kBmpWidthAt);
                height = Le16(bytes + kBmpWidthAt + 2);
                return true;
            }
            // A negative height stands for rows top to bottom.
            width = static_cast<int32_t>(Le32(bytes + kBmpWidthAt));
            height = static_cast<int32_t>(Le32(bytes + kBmpWidthAt + 4));
            if (width < 0)
                Corrupt("BMP: negative width");
            // A height of -600 becomes 600. Negating in 64 bits also works for -2147483648, which
            // has no positive counterpart in 32.
            if (height < 0)
                height = -height;
            return true;
        }
        default:
            return false;
    }
}

}  // namespace tamo::image
