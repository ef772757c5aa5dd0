#include "deskfeed/ScreenCapture.h"

#include <algorithm>

#include "remote/pixels/FramebufferLimits.h"

namespace morvu {

ScreenCapture::~ScreenCapture()
{
    Release();
}

void ScreenCapture::Release()
{
    if (m_memoryDc) {
        SelectObject(m_memoryDc, m_previous);
        DeleteDC(m_memoryDc);
    }
    if (m_bitmap)
        DeleteObject(m_bitmap);
    m_memoryDc = nullptr;
    m_bitmap = nullptr;
    m_bits = nullptr;
    m_width = 0;
}

bool ScreenCapture::Prepare(HDC screen, int width)
{
    if (m_bitmap && width == m_width)
        return true;
    Release();
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -kMaxReadRows;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    m_bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &m_bits, nullptr, 0);
    m_memoryDc = CreateCompatibleDC(screen);
    if (!m_bitmap || !m_memoryDc || !m_bits) {
        Release();
        return false;
    }
    m_previous = SelectObject(m_memoryDc, m_bitmap);
    m_width = width;
    return true;
}

const std::uint32_t* ScreenCapture::Read(const Rect& area, int& stride)
{
    if (!BitBlt(m_memoryDc, 0, 0, area.Width(), area.Height(), m_screen, area.left, area.top,
                SRCCOPY | CAPTUREBLT))
        return nullptr;
    GdiFlush();
    stride = m_width;
    return static_cast<const std::uint32_t*>(m_bits);
}

void ScreenCapture::FindSize(HDC screen)
{
    RECT extent = {};
    GetClipBox(screen, &extent);
    if (m_screenWidth > 0 && m_screenHeight > 0 && EqualRect(&extent, &m_extent) &&
        ++m_pollsSinceSize < kSizeCheckPolls)
        return;
    m_extent = extent;
    m_pollsSinceSize = 0;
    m_screenWidth = std::min(GetSystemMetrics(SM_CXSCREEN), kMaxFramebufferSide);
    m_screenHeight = std::min(GetSystemMetrics(SM_CYSCREEN), kMaxFramebufferSide);
}

bool ScreenCapture::Grab(const ScreenFrame* last, ScreenFrame& into, const std::vector<Rect>* stale,
                         std::vector<Rect>& changed, bool& comparable)
{
    changed.clear();
    comparable = false;
    // The desktop window's DC sees the same pixels as the screen DC, and
    // under Wine copying from it is several times cheaper.
    HWND desktop = GetDesktopWindow();
    HDC screen = GetWindowDC(desktop);
    if (!screen)
        return false;
    FindSize(screen);
    const int width = m_screenWidth;
    const int height = m_screenHeight;
    bool copied = width > 0 && height > 0 && Prepare(screen, width);
    if (copied) {
        m_screen = screen;
        if (last && last->width == width && last->height == height) {
            comparable = true;
            copied = m_sampler.Poll(*this, *last, into, stale, changed) != ScanlineSampler::Result::kFailed;
        } else {
            copied = ScanlineSampler::ReadAll(*this, width, height, into);
        }
        m_screen = nullptr;
    }
    ReleaseDC(desktop, screen);
    if (!copied) {
        changed.clear();
        comparable = false;
    }
    return copied;
}

}  // namespace morvu
