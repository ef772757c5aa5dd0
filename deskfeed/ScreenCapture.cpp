/*
 * Copies the screen into frames through a memory bitmap. Grab first settles the screen DC, the
 * size and the bitmap, which Read uses unchecked, and then lets the sampler either compare with
 * the last frame or read the whole screen. The DC, the bitmap and the size are kept between calls,
 * so repeated grabs of an unchanged screen need not set them up again.
 */
#include "deskfeed/ScreenCapture.h"

#include <algorithm>

#include "remote/pixels/FramebufferLimits.h"

namespace morvu {

ScreenCapture::~ScreenCapture()
{
    Release();
    ReleaseScreen();
}

void ScreenCapture::ReleaseScreen()
{
    if (m_screen)
        ReleaseDC(GetDesktopWindow(), m_screen);
    m_screen = nullptr;
}

void ScreenCapture::Release()
{
    if (m_memoryDc) {
        // A bitmap cannot be deleted while it is selected into a DC, so the DC's former one goes
        // back first.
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
    // Only the width is compared, as the bitmap's height is kMaxReadRows for a screen of any
    // height.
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

// Copies the area to the bitmap's top-left corner. The stride is the bitmap's width, not the
// area's: on a 1920 pixel wide screen the second row of a 100 pixel wide area starts at index
// 1920. The area must fit the bitmap, and the next Read overwrites the result.
const std::uint32_t* ScreenCapture::Read(const Rect& area, int& stride)
{
    if (!BitBlt(m_memoryDc, 0, 0, area.Width(), area.Height(), m_screen, area.left, area.top,
                SRCCOPY | CAPTUREBLT))
        return nullptr;
    // GDI may still hold the copy in its batch; the bits can be read directly only after a flush.
    GdiFlush();
    stride = m_width;
    return static_cast<const std::uint32_t*>(m_bits);
}

void ScreenCapture::AskSize(int& width, int& height)
{
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    // The remembered monitor serves as long as it is still the primary one; otherwise it is looked
    // up again.
    if (!m_monitor || !GetMonitorInfoW(m_monitor, &info) || !(info.dwFlags & MONITORINFOF_PRIMARY)) {
        // The primary monitor holds the origin.
        m_monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
        if (!m_monitor || !GetMonitorInfoW(m_monitor, &info)) {
            m_monitor = nullptr;
            width = GetSystemMetrics(SM_CXSCREEN);
            height = GetSystemMetrics(SM_CYSCREEN);
            return;
        }
    }
    width = info.rcMonitor.right - info.rcMonitor.left;
    height = info.rcMonitor.bottom - info.rcMonitor.top;
}

// Returns false when a known size has changed, which makes Grab renew its DC; the first call has
// nothing to compare and returns true.
bool ScreenCapture::FindSize(HDC screen)
{
    RECT extent = {};
    GetClipBox(screen, &extent);
    // The counter comes last and so rises only while the extent is unchanged. If kSizeCheckPolls
    // were 3, two polls would reuse the size and the third would ask again.
    if (m_screenWidth > 0 && m_screenHeight > 0 && EqualRect(&extent, &m_extent) &&
        ++m_pollsSinceSize < kSizeCheckPolls)
        return true;
    m_extent = extent;
    m_pollsSinceSize = 0;
    int width = 0;
    int height = 0;
    AskSize(width, height);
    width = std::min(width, kMaxFramebufferSide);
    height = std::min(height, kMaxFramebufferSide);
    // Compared after the capping, so a change that lies wholly beyond the cap does not count as a
    // new size.
    const bool same = m_screenWidth == 0 || (width == m_screenWidth && height == m_screenHeight);
    m_screenWidth = width;
    m_screenHeight = height;
    return same;
}

bool ScreenCapture::Grab(const ScreenFrame* last, ScreenFrame& into, const std::vector<Rect>* stale,
                         std::vector<Rect>& changed, bool& comparable)
{
    changed.clear();
    comparable = false;
    // The desktop window's DC sees the same pixels as the screen DC, and
    // under Wine copying from it is several times cheaper.
    if (!m_screen)
        m_screen = GetWindowDC(GetDesktopWindow());
    if (!m_screen)
        return false;
    if (!FindSize(m_screen)) {
        // A DC kept from before may still see the old screen's bounds.
        ReleaseScreen();
        m_screen = GetWindowDC(GetDesktopWindow());
        if (!m_screen)
            return false;
        // The extent was taken from the dropped DC; with it, the next poll could see a difference
        // and ask for the size needlessly.
        GetClipBox(m_screen, &m_extent);
    }
    const int width = m_screenWidth;
    const int height = m_screenHeight;
    bool copied = width > 0 && height > 0 && Prepare(m_screen, width);
    if (copied) {
        // Without a last frame of the same size everything is read and comparable stays false,
        // which tells the caller that an empty changed list does not mean an unchanged screen.
        if (last && last->width == width && last->height == height) {
            comparable = true;
            copied = m_sampler.Poll(*this, *last, into, stale, changed) != ScanlineSampler::Result::kFailed;
        } else {
            copied = ScanlineSampler::ReadAll(*this, width, height, into);
        }
    }
    if (!copied) {
        ReleaseScreen();  // the next poll starts from a fresh DC
        changed.clear();
        comparable = false;
    }
    return copied;
}

}  // namespace morvu
