#pragma once
// A palette selected (foreground) and realised into a device context for as
// long as the selection lives; the previous palette goes back afterwards.

#include <windows.h>

namespace morvu {

class PaletteSelection {
public:
    PaletteSelection(HDC dc, HPALETTE palette);
    ~PaletteSelection();
    PaletteSelection(const PaletteSelection&) = delete;
    PaletteSelection& operator=(const PaletteSelection&) = delete;

    // Realising changed at least one colour of the system palette.
    bool Realized() const { return m_realized; }

private:
    HDC m_dc;
    HPALETTE m_previous;
    bool m_realized;
};

}  // namespace morvu
