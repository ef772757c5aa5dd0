// The drawing half of the background picture: drawing it into a device
// context and taking a bitmap (a screen capture) as the picture.
#include <windows.h>

#include "board/model/BackgroundPicture.h"
#include "platform/image/BmpCodec.h"
#include "platform/image/GdiImage.h"
#include "platform/image/ImageError.h"

void BackgroundPicture::Draw(HDC dc, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX,
                             int32_t sourceY) const
{
    if (IsEmpty() || dc == nullptr)
        return;
    // A picture at its own size without transparency is copied straight
    // from its pixels: the same result as rendering it on white first, at a
    // fraction of the cost (the eraser redraws small boxes all the time).
    const bool ownSize = m_decoder->GetWidth() == m_width && m_decoder->GetHeight() == m_height;
    if (ownSize && m_decoder->DrawPart(dc, x, y, width, height, sourceX, sourceY))
        return;

    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, m_width, m_height);
    if (memory != nullptr && bitmap != nullptr) {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        // Transparent parts show white, not the page colour.
        PatBlt(memory, 0, 0, m_width, m_height, WHITENESS);
        m_decoder->Render(memory, RECT{0, 0, m_width, m_height});
        BitBlt(dc, x, y, width, height, memory, sourceX, sourceY, SRCCOPY);
        SelectObject(memory, previous);
    }
    if (bitmap != nullptr)
        DeleteObject(bitmap);
    if (memory != nullptr)
        DeleteDC(memory);
}

void BackgroundPicture::SetFromBitmap(HBITMAP bitmap)
{
    // Kept as a 24-bit BMP file, like a picture file the user loaded; made
    // in memory, so no temporary file is left behind or read back.
    std::string fileBytes;
    try {
        fileBytes = tamo::image::EncodeBmp(tamo::image::ImageFromBitmap(bitmap));
    } catch (const tamo::image::ImageError&) {
        return;
    }
    LoadFileBytes(fileBytes);
}
