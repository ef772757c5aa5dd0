#pragma once
// A memory DC with a top-down 32-bit DIB section selected, for tests that
// draw through GDI and read the pixels back.

#include <windows.h>

#include <cstdint>
#include <vector>

namespace tamo::test {

class DibTarget {
public:
    DibTarget(int width, int height) : m_width(width), m_height(height)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        m_dc = CreateCompatibleDC(nullptr);
        m_bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        m_bits = static_cast<uint32_t*>(bits);
        m_previous = SelectObject(m_dc, m_bitmap);
    }
    ~DibTarget()
    {
        SelectObject(m_dc, m_previous);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    DibTarget(const DibTarget&) = delete;
    DibTarget& operator=(const DibTarget&) = delete;

    HDC Dc() const { return m_dc; }
    HBITMAP Bitmap() const { return m_bitmap; }
    bool Valid() const { return m_bits != nullptr; }

    // The raw 0xAARRGGBB value of (x, y).
    uint32_t Raw(int x, int y) const { return m_bits[y * m_width + x]; }
    void SetRaw(int x, int y, uint32_t value) { m_bits[y * m_width + x] = value; }
    // (x, y) as a COLORREF 0x00BBGGRR.
    uint32_t Colour(int x, int y) const
    {
        const uint32_t v = Raw(x, y);
        return ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16);
    }
    void SetColour(int x, int y, uint32_t colour)
    {
        SetRaw(x, y, ((colour >> 16) & 0xFF) | (colour & 0xFF00) | ((colour & 0xFF) << 16));
    }
    // Every pixel as a COLORREF, top row first.
    std::vector<uint32_t> Colours() const
    {
        GdiFlush();
        std::vector<uint32_t> colours;
        colours.reserve(static_cast<size_t>(m_width) * m_height);
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                colours.push_back(Colour(x, y));
        return colours;
    }

private:
    int m_width;
    int m_height;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_previous = nullptr;
    uint32_t* m_bits = nullptr;
};

}  // namespace tamo::test
