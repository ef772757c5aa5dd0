#pragma once
// Pictures of the primary screen taken with GDI: the screen DC copied into a
// 32-bit top-down DIB section, which has the server's pixel layout. The
// section follows the screen's size.
#include <windows.h>

#include "remote/encode/ScreenFrame.h"

namespace morvu {

class ScreenCapture {
public:
    ScreenCapture() = default;
    ~ScreenCapture();
    ScreenCapture(const ScreenCapture&) = delete;
    ScreenCapture& operator=(const ScreenCapture&) = delete;

    // Takes a picture into the capture's own section. False when GDI fails.
    bool Grab();
    // Whether `frame` holds exactly the last picture taken.
    bool Matches(const ScreenFrame& frame) const;
    void CopyTo(ScreenFrame& frame) const;

private:
    bool Prepare(HDC screen, int width, int height);
    void Release();

    HDC m_memoryDc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_previous = nullptr;
    void* m_bits = nullptr;
    int m_width = 0;
    int m_height = 0;
};

}  // namespace morvu
