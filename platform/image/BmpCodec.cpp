/*
 * Reads 32-bit BMPs that have an alpha mask and writes 24-bit ones without alpha. Decoding checks
 * the headers and the pixel range, then extracts each channel through its mask into blue, green,
 * red, alpha order. Encoding builds the whole file in a string, headers first, then padded rows
 * from the bottom up. Both report failure by throwing ImageError.
 */
#include "platform/image/BmpCodec.h"

#include <bit>

#include "platform/image/ImageError.h"
#include "platform/image/LittleEndian.h"
#include "platform/image/PictureHeaders.h"

namespace tamo::image {

namespace {

constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint16_t kBitsPerPixel = 24;

void PutLe16(std::string& out, uint16_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

// Low half first: 0x11223344 is stored as 44 33 22 11.
void PutLe32(std::string& out, uint32_t value)
{
    PutLe16(out, static_cast<uint16_t>(value & 0xFFFF));
    PutLe16(out, static_cast<uint16_t>(value >> 16));
}

constexpr size_t kMasksAt = 54;  // red, green, blue, alpha

// One channel's bits of a pixel, widened to 8 bits.
struct Channel {
    // An empty mask gets shift 0, because countr_zero would return 32 and shifting a 32-bit value
    // that far is undefined.
    explicit Channel(uint32_t mask) : mask(mask), shift(mask == 0 ? 0 : std::countr_zero(mask)) {}
    uint8_t Of(uint32_t pixel) const
    {
        // The shifted mask is the channel's largest value. For mask 0x7C00 it is 31, so a stored
        // 16 becomes 16 * 255 / 31 = 131. The product is 64-bit because a wide mask would overflow
        // 32 bits. An absent channel reads as 0.
        const uint32_t top = mask >> shift;
        return top == 0 ? 0 : static_cast<uint8_t>(uint64_t{(pixel & mask) >> shift} * 255 / top);
    }
    uint32_t mask;
    int shift;
};

}  // namespace

Image DecodeAlphaBmp(const uint8_t* bytes, size_t sizeBytes)
{
    PictureHeaders::CheckBmp(bytes, sizeBytes);
    if (!PictureHeaders::BmpHasAlpha(bytes, sizeBytes))
        throw ImageError(ImageErrorCode::kUnsupported, "BMP: no alpha mask");
    const int64_t width = static_cast<int32_t>(Le32(bytes + 18));
    // Held in 64 bits so that even the lowest 32-bit height can be negated.
    const int64_t statedHeight = static_cast<int32_t>(Le32(bytes + 22));
    const int64_t height = statedHeight < 0 ? -statedHeight : statedHeight;  // negative: top-down rows
    Image::CheckSize(width, height);
    const uint32_t pixelsAt = Le32(bytes + 10);
    const uint64_t pixelBytes = uint64_t(width) * uint64_t(height) * Image::kBytesPerPixel;
    // The pixels must start after the four masks, at byte 70 or later, which also keeps the mask
    // reads below within the input. Testing pixelsAt against sizeBytes first keeps the subtraction
    // from wrapping.
    if (pixelsAt < kMasksAt + 16 || pixelsAt > sizeBytes || pixelBytes > sizeBytes - pixelsAt)
        throw ImageError(ImageErrorCode::kCorrupt, "BMP: truncated pixels");
    const Channel red(Le32(bytes + kMasksAt));
    const Channel green(Le32(bytes + kMasksAt + 4));
    const Channel blue(Le32(bytes + kMasksAt + 8));
    const Channel alpha(Le32(bytes + kMasksAt + 12));
    Image image(static_cast<int32_t>(width), static_cast<int32_t>(height));
    // Rows of 32-bit pixels need no padding, so the input pointer runs straight through while only
    // the output row depends on the height's sign.
    const uint8_t* in = bytes + pixelsAt;
    for (int32_t row = 0; row < image.Height(); ++row) {
        uint8_t* out = image.Row(statedHeight < 0 ? row : image.Height() - 1 - row);
        for (int32_t x = 0; x < image.Width(); ++x, in += 4, out += 4) {
            const uint32_t pixel = Le32(in);
            out[0] = blue.Of(pixel);
            out[1] = green.Of(pixel);
            out[2] = red.Of(pixel);
            out[3] = alpha.Of(pixel);
        }
    }
    return image;
}

std::string EncodeBmp(const Image& image)
{
    if (image.IsEmpty())
        throw ImageError(ImageErrorCode::kUnsupported, "BMP: an empty picture cannot be saved");
    const uint32_t width = static_cast<uint32_t>(image.Width());
    const uint32_t height = static_cast<uint32_t>(image.Height());
    // Rows are padded to a multiple of 4 bytes: 3 pixels take 9 bytes, and (72 + 31) / 32 * 4
    // gives 12.
    const uint32_t rowBytes = (width * kBitsPerPixel + 31) / 32 * 4;
    const uint64_t pixelBytes = uint64_t{rowBytes} * height;
    const uint64_t fileBytes = kFileHeaderBytes + kInfoHeaderBytes + pixelBytes;
    // The header's file size field has only 32 bits.
    if (fileBytes > 0xFFFFFFFFu)
        throw ImageError(ImageErrorCode::kTooLarge, "BMP: the picture is too large for the format");

    std::string out;
    out.reserve(static_cast<size_t>(fileBytes));
    out += "BM";
    PutLe32(out, static_cast<uint32_t>(fileBytes));
    PutLe32(out, 0);  // two reserved words
    PutLe32(out, kFileHeaderBytes + kInfoHeaderBytes);
    PutLe32(out, kInfoHeaderBytes);
    PutLe32(out, width);
    PutLe32(out, height);  // positive: bottom-up rows
    PutLe16(out, 1);       // planes
    PutLe16(out, kBitsPerPixel);
    PutLe32(out, 0);  // BI_RGB
    PutLe32(out, static_cast<uint32_t>(pixelBytes));
    PutLe32(out, 2835);  // 72 dots per inch, in dots per metre
    PutLe32(out, 2835);
    PutLe32(out, 0);  // colours used
    PutLe32(out, 0);  // colours important

    // Reused for each row; the loop never touches the padding at its end, so that stays zero.
    std::string row(rowBytes, '\0');
    for (int32_t y = image.Height() - 1; y >= 0; --y) {
        const uint8_t* in = image.Row(y);
        // The image already holds blue, green, red in file order; the fourth byte, alpha, is left
        // out.
        for (uint32_t x = 0; x < width; ++x) {
            row[x * 3] = static_cast<char>(in[x * 4]);
            row[x * 3 + 1] = static_cast<char>(in[x * 4 + 1]);
            row[x * 3 + 2] = static_cast<char>(in[x * 4 + 2]);
        }
        out += row;
    }
    return out;
}

}  // namespace tamo::image
