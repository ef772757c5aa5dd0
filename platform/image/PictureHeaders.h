#pragma once

#include <cstddef>
#include <cstdint>

namespace tamo::image {

// Checks of the headers of the formats the system's codecs decode (GIF,
// ICO, BMP), made before those codecs see the bytes, and the sizes headers
// state; each throws ImageError (kCorrupt) on a header no sound file has.
// Nothing here needs Windows.
// Where a GIF's first frame lies on its logical screen, and the screen's
// background colour (0xAARRGGBB; transparent without a global colour table).
struct GifLayout {
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t background = 0;
};

class PictureHeaders {
public:
    // A logical screen of at least 1 by 1, its colour table inside the file,
    // and a first frame of at least 1 by 1 wholly on the screen.
    static void CheckGif(const uint8_t* bytes, size_t sizeBytes);
    // The layout of a GIF that passes CheckGif; throws as CheckGif does.
    static GifLayout ReadGifLayout(const uint8_t* bytes, size_t sizeBytes);
    // At least one image, and every image of the directory inside the file.
    static void CheckIco(const uint8_t* bytes, size_t sizeBytes);
    // The file and information headers inside the file.
    static void CheckBmp(const uint8_t* bytes, size_t sizeBytes);
    // True for a 32-bit bitmap whose bit fields name an alpha mask (a V4 or
    // V5 header, or BI_ALPHABITFIELDS): its fourth byte is straight alpha.
    // A BI_RGB 32-bit bitmap's fourth byte is padding.
    static bool BmpHasAlpha(const uint8_t* bytes, size_t sizeBytes);
    // The size a PNG, JPEG or BMP file states in its header, read without
    // decoding anything, so that a reader can refuse the pixels before they
    // take room; false for any other format. Throws ImageError (kCorrupt)
    // when such a file has no header its decoder would take.
    static bool DeclaredSize(const uint8_t* bytes, size_t sizeBytes, int64_t& width, int64_t& height);

    static constexpr size_t kBmpFileHeaderBytes = 14;
};

}  // namespace tamo::image
