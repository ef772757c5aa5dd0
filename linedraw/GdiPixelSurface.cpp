/*
 * Reads and writes single pixels or square blocks of a device context through GDI, reporting an
 * unreadable pixel as kNoPixel.
 */
#include "linedraw/GdiPixelSurface.h"

uint32_t GdiPixelSurface::GetPixel(int x, int y)
{
    const COLORREF colour = ::GetPixel(m_dc, x, y);
    return colour == CLR_INVALID ? linedraw::kNoPixel : colour;
}

void GdiPixelSurface::SetPixel(int x, int y, uint32_t colour)
{
    ::SetPixel(m_dc, x, y, colour);
}

void GdiPixelSurface::FillBlock(int x, int y, int size, uint32_t colour)
{
    const HBRUSH brush = CreateSolidBrush(colour);
    if (brush == nullptr)
        return;
    const HGDIOBJ previous = SelectObject(m_dc, brush);
    PatBlt(m_dc, x, y, size, size, PATCOPY);
    // The brush must leave the device context before DeleteObject.
    SelectObject(m_dc, previous);
    DeleteObject(brush);
}
