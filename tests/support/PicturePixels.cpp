/*
 * Decodes a picture through GDI+ into tightly packed rows and measures how far two such pictures
 * differ. GDI+ runs only for the length of a read; the result owns its bytes.
 */
#include "tests/support/PicturePixels.h"

#include <windows.h>
#include <gdiplus.h>

#include <algorithm>
#include <cstdlib>

namespace tamo::test {

PicturePixels ReadPicturePixels(const std::wstring& path)
{
    PicturePixels pixels;
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok)
        return pixels;
    {
        // The inner block destroys the bitmap before GdiplusShutdown, which must come after the
        // last GDI+ object is gone.
        Gdiplus::Bitmap bitmap(path.c_str());
        Gdiplus::BitmapData data{};
        const Gdiplus::Rect whole(0, 0, static_cast<INT>(bitmap.GetWidth()),
                                  static_cast<INT>(bitmap.GetHeight()));
        if (bitmap.GetLastStatus() == Gdiplus::Ok &&
            bitmap.LockBits(&whole, Gdiplus::ImageLockModeRead, PixelFormat24bppRGB, &data) == Gdiplus::Ok) {
            pixels.width = whole.Width;
            pixels.height = whole.Height;
            pixels.bgr.resize(static_cast<size_t>(pixels.width) * pixels.height * 3);
            for (int y = 0; y < pixels.height; ++y) {
                // Stride counts padding too: 3 pixels fill 9 bytes of a 12-byte row, so each row
                // is copied without its tail.
                const auto* row =
                    static_cast<const unsigned char*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride;
                std::copy(row, row + pixels.width * 3,
                          pixels.bgr.begin() + static_cast<ptrdiff_t>(y) * pixels.width * 3);
            }
            bitmap.UnlockBits(&data);
        }
    }
    Gdiplus::GdiplusShutdown(token);
    return pixels;
}

double MeanChannelError(const PicturePixels& a, int x, int y, const PicturePixels& b)
{
    // With a.width 10, x 4 and b.width 8 the overlap is min(6, 8) = 6 columns; an empty picture
    // leaves none.
    const int width = std::min(a.width - x, b.width);
    const int height = std::min(a.height - y, b.height);
    if (width <= 0 || height <= 0)
        return 255;
    double sums[3] = {};
    for (int row = 0; row < height; ++row) {
        const unsigned char* p = &a.bgr[(static_cast<size_t>(y + row) * a.width + x) * 3];
        const unsigned char* q = &b.bgr[static_cast<size_t>(row) * b.width * 3];
        for (int i = 0; i < width * 3; ++i)
            sums[i % 3] += std::abs(static_cast<int>(p[i]) - static_cast<int>(q[i]));
    }
    const double count = static_cast<double>(width) * height;
    // The largest keeps one bad channel from being averaged away: sums 30, 0 and 60 over 10 pixels
    // give 6, not 3.
    return std::max({sums[0], sums[1], sums[2]}) / count;
}

}  // namespace tamo::test
