/*
 * Makes pictures for tests: one function assembles an uncompressed .bmp in memory, the other draws
 * two rectangles with GDI+ and has its encoder write them to disk.
 */
#include "tests/support/TestBitmaps.h"

#include <gdiplus.h>

namespace tamo::test {

std::string SolidBmpBytes(int width, int height, COLORREF colour)
{
    // Rows are rounded up to a multiple of 4 bytes: width 3 needs 9, and (9 + 3) & ~3 gives 12.
    const int stride = (width * 3 + 3) & ~3;
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biSizeImage = static_cast<DWORD>(stride * height);
    file.bfType = 0x4D42;  // "BM"
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + info.biSizeImage;
    std::string bytes(reinterpret_cast<const char*>(&file), sizeof file);
    bytes.append(reinterpret_cast<const char*>(&info), sizeof info);
    std::string row(static_cast<size_t>(stride), '\0');
    for (int x = 0; x < width; ++x) {
        // Pixels are stored blue, green, red, so the components go in the reverse of COLORREF's
        // byte order.
        row[static_cast<size_t>(x * 3)] = static_cast<char>(GetBValue(colour));
        row[static_cast<size_t>(x * 3 + 1)] = static_cast<char>(GetGValue(colour));
        row[static_cast<size_t>(x * 3 + 2)] = static_cast<char>(GetRValue(colour));
    }
    for (int y = 0; y < height; ++y)
        bytes += row;
    return bytes;
}

bool WriteTwoColourPng(const std::wstring& path, int width, int height)
{
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok)
        return false;
    bool saved = false;
    {
        // The inner block destroys the bitmap, graphics and brushes before GdiplusShutdown, which
        // no GDI+ object may outlive.
        Gdiplus::Bitmap bitmap(width, height, PixelFormat24bppRGB);
        Gdiplus::Graphics graphics(&bitmap);
        Gdiplus::SolidBrush left(Gdiplus::Color(255, 32, 96, 192));
        Gdiplus::SolidBrush right(Gdiplus::Color(255, 224, 160, 32));
        graphics.FillRectangle(&left, 0, 0, width / 2, height);
        // The right side takes the odd column: width 5 splits into 2 and 3.
        graphics.FillRectangle(&right, width / 2, 0, width - width / 2, height);
        // The system's PNG encoder.
        const CLSID png = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
        saved = bitmap.Save(path.c_str(), &png, nullptr) == Gdiplus::Ok;
    }
    Gdiplus::GdiplusShutdown(token);
    return saved;
}

}  // namespace tamo::test
