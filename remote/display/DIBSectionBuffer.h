#pragma once
// The frame pixel buffer of the framebuffer window: its pixels live in a GDI
// DIB section, so the window blits them to the screen directly. An 8-bit
// true-colour format gets a colour table that maps each pixel value to its
// colour; the buffer is also that table's colour map.
//
// Until both a size and a format are set there is no bitmap and no data; the
// drawing operations then draw nothing.

#include <windows.h>

#include <cstdint>

#include "remote/pixels/ColourMap.h"
#include "remote/pixels/FramePixelBuffer.h"

namespace morvu {

class DIBSectionBuffer : public FramePixelBuffer, public ColourMap {
public:
    static constexpr int kColourSlots = 256;

    explicit DIBSectionBuffer(HWND window);
    ~DIBSectionBuffer() override;

    void setPF(const PixelFormat& pf) override;
    virtual void setSize(int width, int height);

    void lookup(std::uint32_t index, int* red, int* green, int* blue) override;

    HBITMAP bitmap() const { return m_bitmap; }

private:
    struct ColourEntry {
        std::uint32_t red, green, blue;  // 16-bit components
    };
    struct BitmapInfo {
        BITMAPINFOHEADER header;
        RGBQUAD colours[kColourSlots];
    };

    void Recreate();
    void DeriveFormatFromSection();
    void ApplyColourMap();

    HWND m_window;
    HBITMAP m_bitmap = nullptr;
    BitmapInfo m_info{};
    ColourEntry m_colourTable[kColourSlots]{};
};

}  // namespace morvu
