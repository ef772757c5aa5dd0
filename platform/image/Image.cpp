/*
 * Holds the size rules for pictures and the byte-level access to their pixels. The constructor
 * checks the size before it allocates, so a picture built from a width and height is within the
 * limits. Decoders can ask the stricter question, whether the stated size is plausible for the
 * length of the file, before they build one. Pixel values travel as 0xAARRGGBB and are split into
 * single bytes, which gives blue, green, red, alpha in memory whatever the machine's byte order.
 */
#include "platform/image/Image.h"

#include <algorithm>
#include <string>

#include "platform/image/ImageError.h"

namespace tamo::image {

void Image::CheckSize(int64_t width, int64_t height)
{
    // The sides are tested before the product is formed, so the multiplication only sees values up
    // to 16384 and cannot overflow.
    if (width < 1 || height < 1 || width > kMaxSidePixels || height > kMaxSidePixels ||
        width * height > kMaxPixels) {
        throw ImageError(ImageErrorCode::kTooLarge, "picture size " + std::to_string(width) + " x " +
                                                        std::to_string(height) + " is out of range");
    }
}

bool Image::FitsEncodedSize(int64_t width, int64_t height, size_t encodedBytes)
{
    if (width < 1 || height < 1 || width > kMaxSidePixels || height > kMaxSidePixels ||
        width * height > kMaxPixels) {
        return false;
    }
    // Capped at 2^40 so that the product below stays near 2^54, well within 64 bits. A 200-byte
    // file may claim 1048576 + 200 * 16384 = 4325376 pixels: 2048 by 2048 passes, 2100 by 2100
    // does not.
    const auto bytes = static_cast<int64_t>(std::min<uint64_t>(encodedBytes, uint64_t{1} << 40));
    return width * height <= kFreePixels + bytes * kMaxPixelsPerByte;
}

void Image::CheckEncodedSize(int64_t width, int64_t height, size_t encodedBytes)
{
    CheckSize(width, height);
    if (!FitsEncodedSize(width, height, encodedBytes)) {
        throw ImageError(ImageErrorCode::kTooLarge, "picture size " + std::to_string(width) + " x " +
                                                        std::to_string(height) + " is more than its " +
                                                        std::to_string(encodedBytes) + " bytes can hold");
    }
}

Image::Image(int32_t width, int32_t height)
{
    CheckSize(width, height);
    m_pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * kBytesPerPixel);
    m_width = width;
    m_height = height;
    Fill(0xFF000000u);
}

// Coordinates are not checked; the caller keeps them inside the picture. Bytes 10 20 30 FF (hex)
// read as 0xFF302010.
uint32_t Image::PixelAt(int32_t x, int32_t y) const
{
    const uint8_t* p = Row(y) + static_cast<size_t>(x) * kBytesPerPixel;
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void Image::SetPixel(int32_t x, int32_t y, uint32_t argb)
{
    uint8_t* p = Row(y) + static_cast<size_t>(x) * kBytesPerPixel;
    p[0] = static_cast<uint8_t>(argb);
    p[1] = static_cast<uint8_t>(argb >> 8);
    p[2] = static_cast<uint8_t>(argb >> 16);
    p[3] = static_cast<uint8_t>(argb >> 24);
}

void Image::MakeOpaque()
{
    // Starts at 3, the alpha byte of the first pixel, and steps a whole pixel, so colours stay
    // untouched.
    for (size_t i = 3; i < m_pixels.size(); i += kBytesPerPixel)
        m_pixels[i] = 0xFF;
}

void Image::Fill(uint32_t argb)
{
    for (size_t i = 0; i < m_pixels.size(); i += kBytesPerPixel) {
        m_pixels[i] = static_cast<uint8_t>(argb);
        m_pixels[i + 1] = static_cast<uint8_t>(argb >> 8);
        m_pixels[i + 2] = static_cast<uint8_t>(argb >> 16);
        m_pixels[i + 3] = static_cast<uint8_t>(argb >> 24);
    }
}

}  // namespace tamo::image
