#pragma once
// The palette of a palettised video type: made from the type's colours,
// selected into the renderer's window and announced to the drawer, so that
// samples drawn afterwards use it. True-colour types need none.
#include "platform/dshow/MediaType.h"

class CBaseFilter;
class CBaseWindow;
class CDrawImage;

class CImagePalette {
public:
    CImagePalette(CBaseFilter* filter, CBaseWindow* window, CDrawImage* drawer);
    ~CImagePalette();
    CImagePalette(const CImagePalette&) = delete;
    CImagePalette& operator=(const CImagePalette&) = delete;

    // Makes the palette of `type` unless `previous` had the same colours.
    HRESULT PreparePalette(const CMediaType* type, const CMediaType* previous, LPSTR deviceName);
    HRESULT RemovePalette();
    BOOL ShouldUpdate(const VIDEOINFOHEADER* newInfo, const VIDEOINFOHEADER* oldInfo) const;

private:
    HPALETTE MakePalette(const VIDEOINFOHEADER* info) const;

    CBaseWindow* m_pBaseWindow;
    CBaseFilter* m_pFilter;
    CDrawImage* m_pDrawImage;
    HPALETTE m_hPalette = nullptr;
};
