#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/image/Image.h"
#include "platform/image/ImageFormat.h"

namespace tamo::image {

// A picture as a page shows it: pixels, or for a Windows metafile or an
// enhanced metafile the drawing itself, played at whatever size it is
// drawn. Copies share the metafile.
class Picture {
public:
    Picture() = default;

    // Any format the kit reads, metafiles included. Throws ImageError.
    static Picture FromBytes(const uint8_t* bytes, size_t sizeBytes);
    static Picture FromImage(Image image);

    bool IsEmpty() const { return m_width <= 0; }
    ImageFormat Format() const { return m_format; }
    bool IsMetafile() const { return m_metafile != nullptr; }
    // Pixels; a metafile's frame at the display's resolution.
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    // Pixels with alpha below 255 (never for a metafile).
    bool IsTranslucent() const { return m_translucent; }
    // The pixels; empty for a metafile.
    const Image& Pixels() const { return m_image; }

    // Draws the whole picture into `target`, stretched to its size;
    // translucent pixels are blended over what the DC holds. False when
    // there is nothing to draw.
    bool Render(HDC dc, const RECT& target) const;

    // The picture as pixels at its size: a metafile played on white. Throws
    // ImageError when it cannot be drawn.
    Image ToImage() const;

private:
    static Picture FromMetafile(HENHMETAFILE metafile, ImageFormat format, int32_t width, int32_t height);
    static Picture FromEnhancedMetafile(const uint8_t* bytes, size_t sizeBytes);
    static Picture FromWindowsMetafile(const uint8_t* bytes, size_t sizeBytes);

    ImageFormat m_format = ImageFormat::kNone;
    int32_t m_width = 0;
    int32_t m_height = 0;
    Image m_image;
    bool m_translucent = false;
    std::shared_ptr<std::remove_pointer_t<HENHMETAFILE>> m_metafile;
};

}  // namespace tamo::image
