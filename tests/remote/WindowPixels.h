/*
 * Lets a test look at what a window has actually drawn. Typically PumpMessages first gives the
 * window time to paint, CaptureClient then copies the client area into a WindowPixels, and
 * ColourDistance compares single values from At with a tolerance. The messages are taken from the
 * calling thread's queue, so pumping must happen on the thread that created the window.
 */
#pragma once
// What a window shows: its client area copied from its device context into
// memory, as 0xRRGGBB values.

#include <windows.h>

#include <cstdint>
#include <vector>

namespace morvu::test {

struct WindowPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgb;  // rows top-down

    // No bounds check: x must be below width and y below height.
    std::uint32_t At(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};

inline WindowPixels CaptureClient(HWND window)
{
    RECT client;
    ::GetClientRect(window, &client);
    WindowPixels shot;
    // A client rectangle starts at 0, 0, so right and bottom are the width and height.
    shot.width = client.right;
    shot.height = client.bottom;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = shot.width;
    // A negative height asks for a top-down bitmap, so the first row in memory is the top one, as
    // At expects.
    info.bmiHeader.biHeight = -shot.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC windowDc = ::GetDC(window);
    HBITMAP bitmap = ::CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memory = ::CreateCompatibleDC(windowDc);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, shot.width, shot.height, windowDc, 0, 0, SRCCOPY);
    ::GdiFlush();
    // The GdiFlush above completes batched drawing before the memory is read directly. The bitmap
    // owns this memory, so the pixels are copied out before it is deleted.
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    shot.rgb.assign(pixels, pixels + static_cast<std::size_t>(shot.width) * shot.height);
    // The top byte of a 32-bit BI_RGB pixel carries no colour and is cleared so values compare
    // equal.
    for (std::uint32_t& p : shot.rgb)
        p &= 0xFFFFFF;
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
    ::DeleteObject(bitmap);
    ::ReleaseDC(window, windowDc);
    return shot;
}

// Lets the window's thread handle what is queued (paints included) for a while.
inline void PumpMessages(DWORD forMs = 50)
{
    const DWORD start = ::GetTickCount();
    // The queue is handled at least once, even for 0 ms. The unsigned difference stays right when
    // the tick count wraps around.
    do {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::Sleep(1);
    } while (::GetTickCount() - start < forMs);
}

// The largest difference in any one channel, not the sum: 0x102030 and 0x112530 differ by 1, 5 and
// 0, which gives 5.
inline int ColourDistance(std::uint32_t a, std::uint32_t b)
{
    int worst = 0;
    for (int shift : {0, 8, 16}) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        worst = std::max(worst, d < 0 ? -d : d);
    }
    return worst;
}

}  // namespace morvu::test
