#pragma once
// Pictures of the primary screen taken with GDI, a band of rows at a time:
// each band is copied from the screen DC into a small 32-bit top-down DIB
// section (the server's pixel layout), compared tile by tile with the last
// picture while it is still in the cache, and copied into the new one.
#include <windows.h>

#include <vector>

#include "remote/encode/ScreenFrame.h"

namespace morvu {

class ScreenCapture {
public:
    ScreenCapture() = default;
    ~ScreenCapture();
    ScreenCapture(const ScreenCapture&) = delete;
    ScreenCapture& operator=(const ScreenCapture&) = delete;

    // Takes a picture into `into` (any earlier contents are overwritten).
    // With `last` of the same size, the tiles that differ from it are put
    // in `changed`; otherwise `changed` is left empty and `comparable`
    // false. False when GDI fails.
    bool Grab(const ScreenFrame* last, ScreenFrame& into, std::vector<Rect>& changed, bool& comparable);

private:
    bool Prepare(HDC screen, int width);
    void Release();

    HDC m_memoryDc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_previous = nullptr;
    void* m_bits = nullptr;
    int m_width = 0;
};

}  // namespace morvu
