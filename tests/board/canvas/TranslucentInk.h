#pragma once
// Half-transparent ink over a rectangle of a surface, copied in with its
// alpha, which plain GDI fills leave 0: the annotation canvas counts a pixel
// as ink by its alpha. Tests and benchmarks of that canvas share it.
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace boardtest {

inline bool PaintTranslucentInk(HDC surface, int x, int y, int width, int height)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits)
        return false;
    std::fill_n(static_cast<uint32_t*>(bits), static_cast<size_t>(width) * height, 0x80800000u);
    HDC source = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(source, bitmap);
    const bool copied = BitBlt(surface, x, y, width, height, source, 0, 0, SRCCOPY) != FALSE;
    GdiFlush();
    SelectObject(source, previous);
    DeleteDC(source);
    DeleteObject(bitmap);
    return copied;
}

}  // namespace boardtest
