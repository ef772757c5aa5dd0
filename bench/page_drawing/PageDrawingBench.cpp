// Draws a 1024 by 768 page with a JPEG background and 500 handwriting
// strokes into a memory DC, and makes its 180 by 135 thumbnail, and prints
// both as times and as ratios to a plain StretchBlt of the same bitmap
// measured the same way in the same run.
#include <windows.h>
#include <gdiplus.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "bench/common/BenchTiming.h"
#include "bench/common/DcCanvas.h"
#include "bench/common/WavyStroke.h"
#include "board/canvas/IDrawCanvas.h"
#include "board/elements/HandwriteElem.h"
#include "board/model/BackgroundPicture.h"
#include "board/model/BoardPage.h"
#include "board/model/OlePicture.h"
#include "board/pens/DrawPenRegistry.h"
#include "platform/image/ImageCodec.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kThumbWidth = 180;
constexpr int kThumbHeight = 135;
constexpr int kStrokes = 500;
constexpr int kPointsPerStroke = 50;
constexpr int kRounds = 20;

// A photo-like background: smooth gradients with some detail.
std::string BackgroundJpeg()
{
    // Built in code, so the bench needs no picture file and each run encodes the same pixels.
    // Pixel (512, 384) gets red 127, green 127 and blue 64 ^ 48 = 112.
    tamo::image::Image image(kWidth, kHeight);
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            const uint32_t r = static_cast<uint32_t>(x * 255 / kWidth);
            const uint32_t g = static_cast<uint32_t>(y * 255 / kHeight);
            // Blue is constant over each 8 by 8 block and jumps at the block edges, which gives
            // the encoder detail that the two slow ramps lack.
            const uint32_t b = static_cast<uint32_t>(((x / 8) ^ (y / 8)) & 0xFF);
            image.SetPixel(x, y, 0xFF000000u | r << 16 | g << 8 | b);
        }
    }
    return tamo::image::EncodeImage(image, tamo::image::ImageFormat::kJpeg, 85);
}

RefPtr<IDrawElem> Stroke(int index, const IDrawPen& pen)
{
    // The multipliers scatter the start points over the page without a random generator, so the
    // strokes are the same in every run. Index 30 starts at 1110 % 1000 = 110 across and 1590 %
    // 740 = 110 down.
    return tamo::bench::WavyStroke({(index * 37) % 1000, (index * 53) % 740, 128}, kPointsPerStroke, pen);
}

// GDI may batch calls: each timed run ends with a flush.
bench::Timing Measure(const std::function<void()>& run)
{
    return bench::MedianOfRuns(kRounds, [&] {
        run();
        GdiFlush();
    });
}

HBITMAP Dib(int width, int height)
{
    BITMAPINFO info{};
    // A positive height makes the rows bottom-up, and BI_RGB allows an image size of 0. The caller
    // owns the bitmap and must delete it.
    info.bmiHeader = {sizeof info.bmiHeader, width, height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
}

}  // namespace

int main()
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    Gdiplus::GdiplusStartupInput gdiplusInput;
    ULONG_PTR gdiplus = 0;
    Gdiplus::GdiplusStartup(&gdiplus, &gdiplusInput, nullptr);
    // Set before the background is loaded below, so that a decoder can be made for it; each call
    // hands out a new one.
    BackgroundPicture::SetDecoderFactory([] { return std::make_unique<OlePicture>(); });

    RefPtr<BoardPage> page = MakeRef<BoardPage>();
    page->LoadBackgroundBytes(BackgroundJpeg());
    RefPtr<IDrawPen> pen = DrawPenRegistry::Instance().CreatePen("brushpen");
    for (int i = 0; i < kStrokes; ++i)
        page->AddElement(Stroke(i, *pen));

    HBITMAP pageBitmap = Dib(kWidth, kHeight);
    HDC pageDc = CreateCompatibleDC(nullptr);
    // The DC's initial bitmap is kept so that it can be put back before ours is deleted.
    HGDIOBJ oldPage = SelectObject(pageDc, pageBitmap);
    HBITMAP thumbBitmap = Dib(kThumbWidth, kThumbHeight);
    HDC thumbDc = CreateCompatibleDC(nullptr);
    HGDIOBJ oldThumb = SelectObject(thumbDc, thumbBitmap);
    tamo::bench::DcCanvas canvas(pageDc);

    // Also leaves the finished page in pageBitmap, which the thumbnail and both reference blits
    // below read, so this has to run first.
    const bench::Timing draw = Measure([&] { page->Draw(&canvas); });
    page->SetThumbnail(pageBitmap);
    const bench::Timing thumb = Measure([&] { page->DrawThumbnail(thumbDc, kThumbWidth, kThumbHeight); });

    // Same size and pixel format as the page, so the reference blit neither scales nor converts.
    HBITMAP copyBitmap = Dib(kWidth, kHeight);
    HDC copyDc = CreateCompatibleDC(nullptr);
    HGDIOBJ oldCopy = SelectObject(copyDc, copyBitmap);
    const bench::Timing blit =
        Measure([&] { StretchBlt(copyDc, 0, 0, kWidth, kHeight, pageDc, 0, 0, kWidth, kHeight, SRCCOPY); });
    // Set only after DrawThumbnail has been timed, so the mode cannot affect that figure.
    SetStretchBltMode(thumbDc, HALFTONE);
    const bench::Timing shrink = Measure([&] {
        StretchBlt(thumbDc, 0, 0, kThumbWidth, kThumbHeight, pageDc, 0, 0, kWidth, kHeight, SRCCOPY);
    });

    std::printf("page %dx%d, JPEG background, %d strokes of %d points (median of %d runs after a warm-up)\n",
                kWidth, kHeight, kStrokes, kPointsPerStroke, kRounds);
    bench::PrintAgainst("page draw", draw, "StretchBlt 1:1 of the page", blit);
    char thumbnail[64];
    std::snprintf(thumbnail, sizeof thumbnail, "thumbnail %dx%d", kThumbWidth, kThumbHeight);
    bench::PrintAgainst(thumbnail, thumb, "StretchBlt HALFTONE to that size", shrink);

    // GDI does not delete a bitmap that is still selected into a DC, hence the order: restore the
    // old one, delete the DC, then the bitmap.
    SelectObject(copyDc, oldCopy);
    DeleteDC(copyDc);
    DeleteObject(copyBitmap);
    SelectObject(thumbDc, oldThumb);
    DeleteDC(thumbDc);
    DeleteObject(thumbBitmap);
    SelectObject(pageDc, oldPage);
    DeleteDC(pageDc);
    DeleteObject(pageBitmap);
    // Drops main's reference while GDI+ and COM are still running, since the page holds a picture.
    page = {};
    BackgroundPicture::SetDecoderFactory(nullptr);
    Gdiplus::GdiplusShutdown(gdiplus);
    CoUninitialize();
    return 0;
}
