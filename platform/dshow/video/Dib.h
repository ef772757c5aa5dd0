#pragma once
// Sizes of device-independent bitmaps, computed in 64 bits so that a
// header from outside cannot overflow them.
#include "platform/dshow/DShowApi.h"

inline const BITMAPINFOHEADER* HEADER(const void* videoInfo)
{
    return &static_cast<const VIDEOINFOHEADER*>(videoInfo)->bmiHeader;
}

inline BITMAPINFOHEADER* HEADER(void* videoInfo)
{
    return &static_cast<VIDEOINFOHEADER*>(videoInfo)->bmiHeader;
}

// Bytes of one row, padded to 32 bits.
inline LONGLONG DibWidthBytes(const BITMAPINFOHEADER& header)
{
    const LONGLONG width = header.biWidth < 0 ? 0 : header.biWidth;
    return (width * header.biBitCount + 31) / 32 * 4;
}

inline LONG DibHeight(const BITMAPINFOHEADER& header)
{
    return header.biHeight < 0 ? -header.biHeight : header.biHeight;
}

inline LONGLONG DibSizeBytes(const BITMAPINFOHEADER& header)
{
    return DibWidthBytes(header) * DibHeight(header);
}
