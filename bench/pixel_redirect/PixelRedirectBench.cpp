// Paints every pixel of a 512 x 512 area with SetPixel, called through the
// program's import table as the line-drawing library calls it, three ways in
// one run: GDI on a memory DC without hooks (the reference), redirected into
// the target buffer, and with the hooks installed on a DC that is not the
// target (what every other caller pays). Prints calls per second and ratios.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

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

// Calls per second, the best of kRounds.
double CallsPerSecond(HDC dc)
{
    double best = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        PaintAll(dc, RGB(round * 40, 128, 255 - round * 40));
        best =
            std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return static_cast<double>(kSide) * kSide / best;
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

    const double plain = CallsPerSecond(dc);

    tamo::hook::InstallPixelHooks();
    std::vector<DWORD> buffer(static_cast<size_t>(kSide) * kSide);
    const SIZE size{kSide, kSide};
    tamo::hook::SetPixelTarget(dc, &size, buffer.data());
    const double redirected = CallsPerSecond(dc);
    const bool landed = buffer.front() != 0 && buffer.back() != 0;

    tamo::hook::SetPixelTarget(otherDc, &size, buffer.data());
    const double passedOn = CallsPerSecond(dc);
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
    std::printf("SetPixel on a %dx%d memory DC, calls per second (best of %d):\n", kSide, kSide, kRounds);
    std::printf("  GDI, no hooks:                  %12.0f\n", plain);
    std::printf("  redirected into the buffer:     %12.0f  (%.2fx GDI)\n", redirected, redirected / plain);
    std::printf("  hooked, DC not the target:      %12.0f  (%.2fx GDI)\n", passedOn, passedOn / plain);
    return 0;
}
