/*
 * Moves pixels between Image and GDI, relying on both sides using the same layout of four bytes
 * per pixel with no row padding. The reading and drawing calls describe an Image to GDI through
 * one header builder, so picture memory is handed over without conversion. StretchImage resamples
 * first and then takes the plain copy path, while BlendImage resamples, multiplies the colours by
 * alpha and goes through a temporary bitmap. Drawing an empty picture does nothing.
 */
#include "platform/image/GdiImage.h"

#include <algorithm>
#include <cstring>

#include "platform/image/ImageError.h"
#include "platform/image/Resample.h"

namespace tamo::image {

namespace {

// Describes a whole picture or a band of its rows; width and height must be positive, since the
// sign of the height carries the row order.
BITMAPINFO TopDownInfo(int32_t width, int32_t height)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height tells GDI that the first row in memory is the top one; a positive one
    // would turn the picture upside down.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

}  // namespace

Image ImageFromBitmap(HBITMAP bitmap)
{
    BITMAP header{};
    if (bitmap == nullptr || GetObjectW(bitmap, sizeof header, &header) == 0)
        throw ImageError(ImageErrorCode::kCorrupt, "not a bitmap");
    // Created before the screen DC is taken, so a size the constructor refuses throws with nothing
    // to release.
    Image image(header.bmWidth, header.bmHeight);
    BITMAPINFO info = TopDownInfo(image.Width(), image.Height());
    HDC screen = GetDC(nullptr);
    const int rows =
        GetDIBits(screen, bitmap, 0, static_cast<UINT>(image.Height()), image.Bits(), &info, DIB_RGB_COLORS);
    // Released before the row count is tested, so the throw below cannot leak the DC.
    ReleaseDC(nullptr, screen);
    if (rows != image.Height())
        throw ImageError(ImageErrorCode::kCorrupt, "cannot read the bitmap's pixels");
    image.MakeOpaque();
    return image;
}

HBITMAP ImageToBitmap(const Image& image)
{
    if (image.IsEmpty())
        return nullptr;
    BITMAPINFO info = TopDownInfo(image.Width(), image.Height());
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr || bits == nullptr)
        return bitmap;
    GdiFlush();
    // One copy is enough because a 32-bit DIB section has the same stride as Image, width times 4.
    std::memcpy(bits, image.Bits(), image.SizeBytes());
    return bitmap;
}

void DrawImage(HDC dc, const Image& image, int x, int y)
{
    if (image.IsEmpty())
        return;
    BITMAPINFO info = TopDownInfo(image.Width(), image.Height());
    SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(image.Width()), static_cast<DWORD>(image.Height()), 0, 0,
                      0, static_cast<UINT>(image.Height()), image.Bits(), &info, DIB_RGB_COLORS);
}

void DrawImagePart(HDC dc, const Image& image, int x, int y, int width, int height, int sourceX, int sourceY)
{
    // Clip the source rectangle to the picture, moving the target with it.
    const int64_t left = std::max<int64_t>(sourceX, 0);
    const int64_t top = std::max<int64_t>(sourceY, 0);
    // Added in 64 bits, so a large sourceX plus width cannot overflow. With sourceX -10, width 50
    // and a picture 100 wide, left is 0 and right is 40: 40 columns are drawn, starting at x + 10.
    const int64_t right = std::min<int64_t>(int64_t{sourceX} + width, image.Width());
    const int64_t bottom = std::min<int64_t>(int64_t{sourceY} + height, image.Height());
    if (image.IsEmpty() || right <= left || bottom <= top)
        return;
    const int w = static_cast<int>(right - left);
    const int h = static_cast<int>(bottom - top);
    // One top-down band of the rows concerned, so GDI never reads outside it.
    BITMAPINFO info = TopDownInfo(image.Width(), h);
    // The bits start at row `top` and the header is only h rows high, so the source y is 0 here,
    // while the source x still counts from the picture's left edge.
    StretchDIBits(dc, static_cast<int>(x + (left - sourceX)), static_cast<int>(y + (top - sourceY)), w, h,
                  static_cast<int>(left), 0, w, h, image.Row(static_cast<int32_t>(top)), &info,
                  DIB_RGB_COLORS, SRCCOPY);
}

void StretchImage(HDC dc, const Image& image, const RECT& target)
{
    const int32_t width = target.right - target.left;
    const int32_t height = target.bottom - target.top;
    if (image.IsEmpty() || width <= 0 || height <= 0)
        return;
    if (width == image.Width() && height == image.Height()) {
        DrawImage(dc, image, target.left, target.top);
        return;
    }
    try {
        DrawImage(dc, Resample(image, width, height), target.left, target.top);
    } catch (const ImageError&) {
        // A target beyond the kit's limits (a poster print): GDI stretches.
        BITMAPINFO info = TopDownInfo(image.Width(), image.Height());
        const int oldMode = SetStretchBltMode(dc, COLORONCOLOR);
        StretchDIBits(dc, target.left, target.top, width, height, 0, 0, image.Width(), image.Height(),
                      image.Bits(), &info, DIB_RGB_COLORS, SRCCOPY);
        // The DC belongs to the caller, so its stretch mode is put back.
        SetStretchBltMode(dc, oldMode);
    }
}

void BlendImage(HDC dc, const Image& image, const RECT& target)
{
    const int32_t width = target.right - target.left;
    const int32_t height = target.bottom - target.top;
    if (image.IsEmpty() || width <= 0 || height <= 0)
        return;
    // A copy even at equal size, because the loop below changes the pixels and the caller's
    // picture is const.
    Image sized = width == image.Width() && height == image.Height() ? image : Resample(image, width, height);
    // AlphaBlend wants the colours weighed by alpha already.
    uint8_t* p = sized.Bits();
    // Adding 127 rounds to the nearest value: colour 201 at alpha 128 gives (25728 + 127) / 255 =
    // 101, where plain division would give 100. Alpha 0 turns the colours to 0 and alpha 255
    // leaves them as they are.
    for (size_t i = 0; i < sized.SizeBytes(); i += Image::kBytesPerPixel) {
        const unsigned alpha = p[i + 3];
        for (int c = 0; c < 3; ++c)
            p[i + c] = static_cast<uint8_t>((p[i + c] * alpha + 127) / 255);
    }
    HBITMAP bitmap = ImageToBitmap(sized);
    HDC memory = CreateCompatibleDC(dc);
    if (bitmap != nullptr && memory != nullptr) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        GdiAlphaBlend(dc, target.left, target.top, width, height, memory, 0, 0, width, height, blend);
        // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back
        // first.
        SelectObject(memory, old);
    }
    if (memory != nullptr)
        DeleteDC(memory);
    if (bitmap != nullptr)
        DeleteObject(bitmap);
}

}  // namespace tamo::image
