#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tamo::image {

// A decoded picture: 32-bit pixels in memory order blue, green, red, alpha,
// rows top to bottom without padding. What every reader produces and every
// writer takes; an empty image has no pixels and size 0 by 0.
class Image {
public:
    // The largest picture the kit makes: a side, and the pixel count
    // (16384 by 16384, 1 GiB of pixels). Sizes are checked before anything
    // is allocated for them.
    static constexpr int32_t kMaxSidePixels = 16384;
    static constexpr int64_t kMaxPixels = int64_t{kMaxSidePixels} * kMaxSidePixels;
    static constexpr int kBytesPerPixel = 4;

    Image() = default;
    // An opaque black picture of the given size; throws ImageError kTooLarge
    // beyond the limits and for a side below 1.
    Image(int32_t width, int32_t height);

    // Throws ImageError kTooLarge unless 1 <= side <= kMaxSidePixels and the
    // pixel count is within kMaxPixels.
    static void CheckSize(int64_t width, int64_t height);

    // A compressed picture cannot hold more than this many pixels per byte
    // of its file (beyond kFreePixels, which any file may claim): a
    // 200-byte file stating 16384 by 16384 would otherwise cost 1 GiB
    // before its data ran out. Real files stay far below it (a flat
    // 1-bit PNG reaches about 8000, a flat JPEG about 250).
    static constexpr int64_t kMaxPixelsPerByte = 16384;
    static constexpr int64_t kFreePixels = int64_t{1} << 20;
    static bool FitsEncodedSize(int64_t width, int64_t height, size_t encodedBytes);
    // CheckSize, and throws kTooLarge when FitsEncodedSize is false.
    static void CheckEncodedSize(int64_t width, int64_t height, size_t encodedBytes);

    bool IsEmpty() const { return m_width == 0; }
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    size_t StrideBytes() const { return static_cast<size_t>(m_width) * kBytesPerPixel; }

    uint8_t* Row(int32_t y) { return m_pixels.data() + StrideBytes() * static_cast<size_t>(y); }
    const uint8_t* Row(int32_t y) const { return m_pixels.data() + StrideBytes() * static_cast<size_t>(y); }
    uint8_t* Bits() { return m_pixels.data(); }
    const uint8_t* Bits() const { return m_pixels.data(); }
    size_t SizeBytes() const { return m_pixels.size(); }

    // The pixel as 0xAARRGGBB.
    uint32_t PixelAt(int32_t x, int32_t y) const;
    void SetPixel(int32_t x, int32_t y, uint32_t argb);

    // Sets every alpha byte to 255 (GDI leaves 0 in the pixels it draws).
    void MakeOpaque();
    void Fill(uint32_t argb);

private:
    int32_t m_width = 0;
    int32_t m_height = 0;
    std::vector<uint8_t> m_pixels;
};

}  // namespace tamo::image
