/*
 * Describes a display as an uncompressed bitmap header and vets video format blocks before they
 * are used for drawing. Construction reads the whole screen's format, and a later refresh
 * overwrites the same record under the object's lock. CheckMediaType tests the GUIDs, the block
 * length and the depth first, then hands the header to CheckVideoType, which bounds its fields.
 */
#include "platform/dshow/video/ImageDisplay.h"

#include <climits>

namespace {

// A frame larger than this is refused before anything is sized from it.
constexpr LONG kMaxImageSide = 16384;

}  // namespace

CImageDisplay::CImageDisplay()
{
    RefreshDisplayType();
}

HRESULT CImageDisplay::RefreshDisplayType(LPSTR deviceName)
{
    CAutoLock lock(this);
    // Cleared before the device context is opened, so a failed refresh leaves an all-zero format,
    // not the previous one.
    m_Display = {};
    HDC dc = deviceName ? CreateDCA(deviceName, nullptr, nullptr, nullptr) : GetDC(nullptr);
    if (!dc)
        return E_FAIL;
    BITMAPINFOHEADER& header = m_Display.bmiHeader;
    header.biSize = sizeof header;
    header.biWidth = GetDeviceCaps(dc, HORZRES);
    header.biHeight = GetDeviceCaps(dc, VERTRES);
    header.biPlanes = 1;
    // Depth is bits per plane times planes: 32 bits on 1 plane give 32.
    header.biBitCount = static_cast<WORD>(GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES));
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(DibSizeBytes(header));
    // A context from CreateDCA must be deleted and one from GetDC released; deviceName tells which
    // was opened.
    if (deviceName)
        DeleteDC(dc);
    else
        ReleaseDC(nullptr, dc);
    return S_OK;
}

WORD CImageDisplay::GetBitCount(const GUID* subtype)
{
    static const struct {
        const GUID* subtype;
        WORD bits;
    } kKnown[] = {{&MEDIASUBTYPE_RGB1, 1},    {&MEDIASUBTYPE_RGB4, 4},    {&MEDIASUBTYPE_RGB8, 8},
                  {&MEDIASUBTYPE_RGB555, 16}, {&MEDIASUBTYPE_RGB565, 16}, {&MEDIASUBTYPE_RGB24, 24},
                  {&MEDIASUBTYPE_RGB32, 32},  {&MEDIASUBTYPE_ARGB32, 32}};
    for (const auto& known : kKnown) {
        if (IsEqualGUID(*subtype, *known.subtype))
            return known.bits;
    }
    return 0;
}

HRESULT CImageDisplay::CheckMediaType(const CMediaType* type)
{
    if (!type || !IsEqualGUID(*type->Type(), MEDIATYPE_Video))
        return E_INVALIDARG;
    if (!IsEqualGUID(*type->FormatType(), FORMAT_VideoInfo) || !type->Format() ||
        type->FormatLength() < sizeof(VIDEOINFOHEADER))
        return E_INVALIDARG;
    const WORD bits = GetBitCount(type->Subtype());
    if (bits == 0)
        return E_INVALIDARG;
    const auto* format = reinterpret_cast<const VIDEOINFO*>(type->Format());
    // Subtype and header state the depth separately and must agree: RGB24 with a biBitCount of 32
    // is refused.
    if (HEADER(format)->biBitCount != bits)
        return E_INVALIDARG;
    // A palettised type carries its colours after the header.
    if (bits <= 8 && type->FormatLength() < sizeof(VIDEOINFO))
        return E_INVALIDARG;
    return CheckVideoType(format);
}

HRESULT CImageDisplay::CheckVideoType(const VIDEOINFO* input)
{
    const BITMAPINFOHEADER* header = HEADER(input);
    if (header->biSize < sizeof(BITMAPINFOHEADER) || header->biPlanes != 1)
        return E_INVALIDARG;
    if (header->biCompression != BI_RGB && header->biCompression != BI_BITFIELDS)
        return E_INVALIDARG;
    // LONG_MIN has no positive counterpart, so it must be refused before the negation below, which
    // would overflow.
    if (header->biHeight == LONG_MIN)
        return E_INVALIDARG;
    const LONG height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    if (header->biWidth <= 0 || header->biWidth > kMaxImageSide || height <= 0 || height > kMaxImageSide)
        return E_INVALIDARG;
    // GDI converts any RGB depth to the display's; a palettised image needs a
    // palettised display or a palette of its own, which it has.
    if (header->biBitCount <= 8 && header->biClrUsed > (1u << header->biBitCount))
        return E_INVALIDARG;
    return S_OK;
}

HRESULT CImageDisplay::UpdateFormat(VIDEOINFO* format)
{
    if (!format)
        return E_POINTER;
    // A BI_BITFIELDS header keeps the size it came with; a BI_RGB size is recomputed even when the
    // sender filled it in.
    BITMAPINFOHEADER* header = HEADER(format);
    // Senders may leave the image size 0 for uncompressed RGB.
    if (header->biCompression == BI_RGB)
        header->biSizeImage = static_cast<DWORD>(DibSizeBytes(*header));
    return S_OK;
}
