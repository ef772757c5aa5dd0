#pragma once
// A logical palette of 256 entries for displays that show an 8-bit
// framebuffer through a palette. Colours are set from the framebuffer's
// colour map (16-bit components).

#include <windows.h>

#include <cstdint>

namespace morvu {

class PaletteHolder {
public:
    static constexpr int kMaxEntries = 256;

    struct Colour16 {
        std::uint32_t red, green, blue;  // 0-65535
    };

    // Throws SystemErrException when GDI cannot make the palette.
    PaletteHolder();
    ~PaletteHolder();
    PaletteHolder(const PaletteHolder&) = delete;
    PaletteHolder& operator=(const PaletteHolder&) = delete;

    // Sets count colours from firstIndex, growing the palette to hold them.
    // Beyond 256 entries throws InternalErrException "too many palette
    // entries"; a GDI failure throws SystemErrException.
    void SetColours(int firstIndex, int count, const Colour16* colours);

    HPALETTE Palette() const { return m_palette; }
    int RecordedSize() const { return m_recordedSize; }

private:
    HPALETTE m_palette;
    int m_recordedSize = 0;
};

}  // namespace morvu
