/*
 * Swaps a palette into a device context and back; the members' declaration order makes selecting
 * precede realising.
 */
#include "remote/display/gdi/PaletteSelection.h"

namespace morvu {

PaletteSelection::PaletteSelection(HDC dc, HPALETTE palette)
    : m_dc(dc), m_previous(::SelectPalette(dc, palette, FALSE)), m_realized(::RealizePalette(dc) != 0)
{}

PaletteSelection::~PaletteSelection()
{
    // TRUE restores the earlier palette as a background one.
    if (m_previous)
        ::SelectPalette(m_dc, m_previous, TRUE);
}

}  // namespace morvu
