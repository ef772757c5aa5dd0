#include "platform/image/PngCodec.h"

#include <png.h>

#include <cstring>

#include "platform/image/ImageError.h"

namespace tamo::image {

namespace {

// Releases what libpng holds for an image on every way out.
class PngImage {
public:
    PngImage() { m_image.version = PNG_IMAGE_VERSION; }
    ~PngImage() { png_image_free(&m_image); }
    PngImage(const PngImage&) = delete;
    PngImage& operator=(const PngImage&) = delete;
    png_image* operator->() { return &m_image; }
    png_image* get() { return &m_image; }

private:
    png_image m_image{};
};

bool IsOpaque(const Image& image)
{
    const uint8_t* bits = image.Bits();
    for (size_t i = 3; i < image.SizeBytes(); i += Image::kBytesPerPixel) {
        if (bits[i] != 0xFF)
            return false;
    }
    return true;
}

constexpr size_t kSignatureBytes = 8;
constexpr size_t kChunkHeaderBytes = 8;  // length, type
constexpr size_t kChunkCrcBytes = 4;

uint32_t Be32(const uint8_t* p)
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// libpng takes room for a chunk's stated length before it reads the chunk,
// so a short file stating a long text chunk would have it fill a gigabyte:
// no chunk may be longer than the bytes after its header.
void CheckChunkLengths(const uint8_t* bytes, size_t sizeBytes)
{
    size_t at = kSignatureBytes;
    while (at <= sizeBytes && sizeBytes - at >= kChunkHeaderBytes) {
        const uint32_t length = Be32(bytes + at);
        const bool end = std::memcmp(bytes + at + 4, "IEND", 4) == 0;
        at += kChunkHeaderBytes;
        if (length > sizeBytes - at)
            throw ImageError(ImageErrorCode::kCorrupt, "PNG: a chunk runs past the end of the file");
        if (end)
            return;
        at += size_t{length} + kChunkCrcBytes;
    }
}

}  // namespace

Image DecodePng(const uint8_t* bytes, size_t sizeBytes)
{
    if (bytes != nullptr)
        CheckChunkLengths(bytes, sizeBytes);
    PngImage png;
    if (!png_image_begin_read_from_memory(png.get(), bytes, sizeBytes))
        throw ImageError(ImageErrorCode::kCorrupt, std::string("PNG: ") + png->message);
    Image::CheckEncodedSize(png->width, png->height, sizeBytes);
    // Without this libpng takes 16-bit samples for linear light and turns
    // them to sRGB once more: every colour came out far too bright.
    png->flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    png->format = PNG_FORMAT_BGRA;
    Image image(static_cast<int32_t>(png->width), static_cast<int32_t>(png->height));
    if (!png_image_finish_read(png.get(), nullptr, image.Bits(), static_cast<png_int_32>(image.StrideBytes()),
                               nullptr)) {
        throw ImageError(ImageErrorCode::kCorrupt, std::string("PNG: ") + png->message);
    }
    return image;
}

std::string EncodePng(const Image& image)
{
    if (image.IsEmpty())
        throw ImageError(ImageErrorCode::kUnsupported, "PNG: an empty picture cannot be saved");
    PngImage png;
    png->width = static_cast<png_uint_32>(image.Width());
    png->height = static_cast<png_uint_32>(image.Height());
    png->format = IsOpaque(image) ? PNG_FORMAT_BGR : PNG_FORMAT_BGRA;
    Image packed;
    const Image* source = &image;
    if (png->format == PNG_FORMAT_BGR) {
        // Three bytes a pixel for the 24-bit form: pack the rows in place
        // of a copy the library would otherwise make.
        packed = image;
        uint8_t* bits = packed.Bits();
        const size_t pixels = static_cast<size_t>(image.Width()) * static_cast<size_t>(image.Height());
        for (size_t i = 0; i < pixels; ++i) {
            bits[i * 3] = bits[i * 4];
            bits[i * 3 + 1] = bits[i * 4 + 1];
            bits[i * 3 + 2] = bits[i * 4 + 2];
        }
        source = &packed;
    }
    png_alloc_size_t sizeBytes = 0;
    if (!png_image_write_to_memory(png.get(), nullptr, &sizeBytes, 0, source->Bits(), 0, nullptr))
        throw ImageError(ImageErrorCode::kWriteFailed, std::string("PNG: ") + png->message);
    std::string out(sizeBytes, '\0');
    if (!png_image_write_to_memory(png.get(), out.data(), &sizeBytes, 0, source->Bits(), 0, nullptr))
        throw ImageError(ImageErrorCode::kWriteFailed, std::string("PNG: ") + png->message);
    out.resize(sizeBytes);
    return out;
}

}  // namespace tamo::image
