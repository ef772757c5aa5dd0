// Paints every pixel of a 512 x 512 area with SetPixel, called through the
// program's import table as the line-drawing library calls it, three ways in
// one run: GDI on a memory DC without hooks (the reference), redirected into
// the target buffer, and with the hooks installed on a DC that is not the
// target (what every other caller pays). Prints calls per second and ratios.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/common/BenchTiming.h"

#include "platform/hook/PixelHooks.h"

namespace {

constexpr int kSide = 512;
constexpr int kRounds = 5;

// Not inlined, and only ever run whole, so every run loads the import slot
// as it stands when the run starts.
__attribute__((noinline)) void PaintAll(HDC dc, COLORREF colour)
{
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            SetPixel(dc, x, y, colour);
        }
    }
}

// Each round paints in another colour, so no run finds the pixels already set.
bench::Timing PaintRounds(HDC dc)
{
    int round = 0;
    return bench::MedianOfRuns(kRounds, [&] {
        PaintAll(dc, RGB(round * 40 % 256, 128, 255 - round * 40 % 256));
        ++round;
    });
}

double CallsPerSecond(double seconds)
{
    return seconds > 0 ? static_cast<double>(kSide) * kSide / seconds : 0;
}

HBITMAP MakeDib(HDC dc)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = kSide;
    info.bmiHeader.biHeight = kSide;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    return CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
}

}  // namespace

int main()
{
    const HDC dc = CreateCompatibleDC(nullptr);
    const HBITMAP dib = MakeDib(dc);
    const HDC otherDc = CreateCompatibleDC(nullptr);
    if (dc == nullptr || dib == nullptr || otherDc == nullptr) {
        std::fprintf(stderr, "pixel_redirect_bench: cannot make the memory DCs\n");
        return 1;
    }
    const HGDIOBJ previous = SelectObject(dc, dib);

    const bench::Timing plain = PaintRounds(dc);

    tamo::hook::InstallPixelHooks();
    std::vector<DWORD> buffer(static_cast<size_t>(kSide) * kSide);
    const SIZE size{kSide, kSide};
    tamo::hook::SetPixelTarget(dc, &size, buffer.data());
    const bench::Timing redirected = PaintRounds(dc);
    const bool landed = buffer.front() != 0 && buffer.back() != 0;

    tamo::hook::SetPixelTarget(otherDc, &size, buffer.data());
    const bench::Timing passedOn = PaintRounds(dc);
    tamo::hook::ClearPixelTarget(otherDc);
    tamo::hook::RemovePixelHooks();

    SelectObject(dc, previous);
    DeleteObject(dib);
    DeleteDC(dc);
    DeleteDC(otherDc);

    if (!landed) {
        std::fprintf(stderr, "pixel_redirect_bench: the redirected calls did not reach the buffer\n");
        return 1;
    }
    std::printf(
        "SetPixel on a %dx%d memory DC, calls per second of wall time (median of %d runs after a warm-up):\n",
        kSide, kSide, kRounds);
    std::printf("  GDI, no hooks:                  %12.0f\n", CallsPerSecond(plain.wallSeconds));
    std::printf("  redirected into the buffer:     %12.0f\n", CallsPerSecond(redirected.wallSeconds));
    std::printf("  hooked, DC not the target:      %12.0f\n", CallsPerSecond(passedOn.wallSeconds));
    bench::PrintAgainst("redirected", redirected, "GDI, no hooks", plain);
    bench::PrintAgainst("hooked, DC not the target", passedOn, "GDI, no hooks", plain);
    return 0;
}
