#include "platform/image/BmpCodec.h"

#include "platform/image/ImageError.h"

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

void PutLe32(std::string& out, uint32_t value)
{
    PutLe16(out, static_cast<uint16_t>(value & 0xFFFF));
    PutLe16(out, static_cast<uint16_t>(value >> 16));
}

}  // namespace

std::string EncodeBmp(const Image& image)
{
    if (image.IsEmpty())
        throw ImageError(ImageErrorCode::kUnsupported, "BMP: an empty picture cannot be saved");
    const uint32_t width = static_cast<uint32_t>(image.Width());
    const uint32_t height = static_cast<uint32_t>(image.Height());
    const uint32_t rowBytes = (width * kBitsPerPixel + 31) / 32 * 4;
    const uint64_t pixelBytes = uint64_t{rowBytes} * height;
    const uint64_t fileBytes = kFileHeaderBytes + kInfoHeaderBytes + pixelBytes;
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

    std::string row(rowBytes, '\0');
    for (int32_t y = image.Height() - 1; y >= 0; --y) {
        const uint8_t* in = image.Row(y);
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
