#pragma once
// The display's pixel format, and the check of video types against it: a
// video renderer accepts the uncompressed RGB types that GDI can draw on it.
#include "platform/dshow/MediaType.h"
#include "platform/dshow/video/Dib.h"

class CImageDisplay : public CCritSec {
public:
    CImageDisplay();

    // Reads the display's format again (after WM_DISPLAYCHANGE).
    HRESULT RefreshDisplayType(LPSTR deviceName = nullptr);
    const VIDEOINFO* GetDisplayFormat() const { return &m_Display; }

    // Major type video, FORMAT_VideoInfo with at least a VIDEOINFOHEADER, a
    // subtype whose bit count is known and a bitmap GDI can draw.
    HRESULT CheckMediaType(const CMediaType* type);
    HRESULT CheckVideoType(const VIDEOINFO* input);
    // Fills the image size a sender may leave empty. Touches the header
    // only, so a format block of a bare VIDEOINFOHEADER is safe.
    HRESULT UpdateFormat(VIDEOINFO* format);

    // Bits per pixel of an RGB subtype, 0 when unknown.
    static WORD GetBitCount(const GUID* subtype);
    static BOOL IsPalettised(const VIDEOINFO* format) { return HEADER(format)->biBitCount <= 8; }

private:
    VIDEOINFO m_Display = {};
};
