#include "deskfeed/ScreenCapture.h"

#include <algorithm>
#include <cstring>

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
    m_width = m_height = 0;
}

bool ScreenCapture::Prepare(HDC screen, int width, int height)
{
    if (m_bitmap && width == m_width && height == m_height)
        return true;
    Release();
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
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
    m_height = height;
    return true;
}

bool ScreenCapture::Grab()
{
    const int width = std::min(GetSystemMetrics(SM_CXSCREEN), kMaxFramebufferSide);
    const int height = std::min(GetSystemMetrics(SM_CYSCREEN), kMaxFramebufferSide);
    if (width <= 0 || height <= 0)
        return false;
    // The desktop window's DC sees the same pixels as the screen DC, and
    // under Wine copying from it is several times cheaper.
    HWND desktop = GetDesktopWindow();
    HDC screen = GetWindowDC(desktop);
    if (!screen)
        return false;
    const bool copied = Prepare(screen, width, height) &&
                        BitBlt(m_memoryDc, 0, 0, width, height, screen, 0, 0, SRCCOPY | CAPTUREBLT);
    ReleaseDC(desktop, screen);
    if (!copied)
        return false;
    GdiFlush();
    return true;
}

// The fourth byte of each pixel is whatever GDI left there: the encoders
// never look at it, so it is compared and kept as it stands.
bool ScreenCapture::Matches(const ScreenFrame& frame) const
{
    return m_bits && frame.width == m_width && frame.height == m_height &&
           std::memcmp(frame.pixels.data(), m_bits, frame.pixels.size() * sizeof(std::uint32_t)) == 0;
}

void ScreenCapture::CopyTo(ScreenFrame& frame) const
{
    frame.width = m_width;
    frame.height = m_height;
    const auto* source = static_cast<const std::uint32_t*>(m_bits);
    frame.pixels.assign(source, source + static_cast<std::size_t>(m_width) * m_height);
}

}  // namespace morvu
