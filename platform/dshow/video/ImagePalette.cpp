/*
 * Turns the colour table of a video type of 8 bits or less into a GDI palette and swaps it into
 * the window. PreparePalette checks that the table fits its format block, asks ShouldUpdate
 * whether anything changed, and builds the new palette before removing the old one. The window and
 * drawer must outlive this object, because its destructor calls RemovePalette, which uses both
 * while a palette is set.
 */
#include "platform/dshow/video/ImagePalette.h"

#include <cstring>

#include "platform/dshow/video/BaseWindow.h"
#include "platform/dshow/video/DrawImage.h"

namespace {

// Colours of a palettised video type, within what its header can describe.
DWORD ColourCount(const VIDEOINFOHEADER* info)
{
    // A depth of 4 bits allows 16 colours. A biClrUsed of 0 means the full table, and a larger
    // value is cut: 300 at 8 bits counts as 256.
    const DWORD most = 1u << info->bmiHeader.biBitCount;
    const DWORD used = info->bmiHeader.biClrUsed;
    return used == 0 || used > most ? most : used;
}

}  // namespace

CImagePalette::CImagePalette(CBaseFilter* filter, CBaseWindow* window, CDrawImage* drawer)
    : m_pBaseWindow(window), m_pFilter(filter), m_pDrawImage(drawer)
{}

CImagePalette::~CImagePalette()
{
    RemovePalette();
}

// Both blocks must hold their full colour tables; PreparePalette passes a null oldInfo when the
// previous one does not.
BOOL CImagePalette::ShouldUpdate(const VIDEOINFOHEADER* newInfo, const VIDEOINFOHEADER* oldInfo) const
{
    if (!oldInfo || !m_hPalette)
        return TRUE;
    if (ColourCount(newInfo) != ColourCount(oldInfo))
        return TRUE;
    const auto* newColours = reinterpret_cast<const VIDEOINFO*>(newInfo)->bmiColors;
    const auto* oldColours = reinterpret_cast<const VIDEOINFO*>(oldInfo)->bmiColors;
    // The counts are equal here, so one length serves both tables. The reserved bytes are compared
    // too.
    return std::memcmp(newColours, oldColours, ColourCount(newInfo) * sizeof(RGBQUAD)) != 0;
}

HPALETTE CImagePalette::MakePalette(const VIDEOINFOHEADER* info) const
{
    // LOGPALETTE declares a single entry, so this repeats its layout with room for 256.
    struct {
        WORD version;
        WORD count;
        PALETTEENTRY entries[256];
    } palette = {0x300, 0, {}};
    palette.count = static_cast<WORD>(ColourCount(info));
    const RGBQUAD* colours = reinterpret_cast<const VIDEOINFO*>(info)->bmiColors;
    for (WORD i = 0; i < palette.count; ++i)
        palette.entries[i] = {colours[i].rgbRed, colours[i].rgbGreen, colours[i].rgbBlue, 0};
    return CreatePalette(reinterpret_cast<LOGPALETTE*>(&palette));
}

HRESULT CImagePalette::PreparePalette(const CMediaType* type, const CMediaType* previous, LPSTR)
{
    if (!type || !type->Format() || type->FormatLength() < sizeof(VIDEOINFOHEADER))
        return E_INVALIDARG;
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type->Format());
    if (info->bmiHeader.biBitCount > 8) {
        RemovePalette();
        return S_OK;
    }
    // The colour table must be there in full before it is read.
    if (type->FormatLength() < sizeof(VIDEOINFOHEADER) + ColourCount(info) * sizeof(RGBQUAD))
        return E_INVALIDARG;
    const VIDEOINFOHEADER* oldInfo = nullptr;
    if (previous && previous->Format() && previous->FormatLength() >= sizeof(VIDEOINFOHEADER)) {
        oldInfo = reinterpret_cast<const VIDEOINFOHEADER*>(previous->Format());
        if (oldInfo->bmiHeader.biBitCount > 8 ||
            previous->FormatLength() < sizeof(VIDEOINFOHEADER) + ColourCount(oldInfo) * sizeof(RGBQUAD))
            oldInfo = nullptr;
    }
    if (!ShouldUpdate(info, oldInfo))
        return S_OK;
    // Made before the old palette is removed, so a failure leaves that one in use.
    HPALETTE palette = MakePalette(info);
    if (!palette)
        return E_OUTOFMEMORY;
    RemovePalette();
    m_hPalette = palette;
    // The window owns the handle from here and deletes it when replaced.
    m_pBaseWindow->SetPalette(m_hPalette);
    m_pDrawImage->IncrementPaletteVersion();
    return S_OK;
}

HRESULT CImagePalette::RemovePalette()
{
    if (!m_hPalette)
        return S_FALSE;
    m_pBaseWindow->UnsetPalette();
    // Only forgotten, not deleted, since the window owns the handle.
    m_hPalette = nullptr;
    m_pDrawImage->IncrementPaletteVersion();
    return S_OK;
}
