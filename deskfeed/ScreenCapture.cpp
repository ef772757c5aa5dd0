#include "deskfeed/ScreenCapture.h"

#include <algorithm>
#include <cstring>

#include "remote/encode/TileChanges.h"
#include "remote/pixels/FramebufferLimits.h"

namespace morvu {

namespace {

// One row of tiles: small enough to stay in the cache while it is compared
// and copied.
constexpr int kBandRows = kChangeTileSide;

}  // namespace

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
    info.bmiHeader.biHeight = -kBandRows;  // top-down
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

bool ScreenCapture::Grab(const ScreenFrame* last, ScreenFrame& into, std::vector<Rect>& changed,
                         bool& comparable)
{
    changed.clear();
    comparable = false;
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
    bool copied = Prepare(screen, width);
    if (copied) {
        if (into.width != width || into.height != height) {
            into.width = width;
            into.height = height;
            into.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        }
        comparable = last && last->width == width && last->height == height;
        const auto* band = static_cast<const std::uint32_t*>(m_bits);
        for (int top = 0; top < height && copied; top += kBandRows) {
            const int rows = std::min(kBandRows, height - top);
            copied = BitBlt(m_memoryDc, 0, 0, width, rows, screen, 0, top, SRCCOPY | CAPTUREBLT) != FALSE;
            if (!copied)
                break;
            GdiFlush();
            if (comparable)
                AppendChangedTiles(*last, band, top, rows, changed);
            std::memcpy(into.Row(top), band, static_cast<std::size_t>(width) * rows * sizeof(std::uint32_t));
        }
    }
    ReleaseDC(desktop, screen);
    if (!copied) {
        changed.clear();
        comparable = false;
    }
    return copied;
}

}  // namespace morvu
