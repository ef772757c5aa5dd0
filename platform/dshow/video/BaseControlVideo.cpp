/*
 * Answers queries about the connected video and changes the source and destination rectangles that
 * the derived class stores. Most property calls take the interface lock, check the pin, and then
 * read the format or go through the derived class's rectangle methods. Single-field setters read
 * the whole rectangle, replace one field, validate the result and write it back, so an invalid
 * change leaves the stored rectangle alone. CopyImage stands apart: it takes no lock and works
 * only on the sample, format and rectangle it is given.
 */
#include "platform/dshow/video/BaseControlVideo.h"

#include <cstring>

#include "platform/dshow/BaseFilter.h"

namespace {

// These values index the four-element arrays used by ToFields and FromFields, so their order must
// match the array layout there.
enum Field { kLeft, kTop, kWidth, kHeight };

// Right and bottom are exclusive edges, so a plain difference gives the size: left 10 and right
// 110 make a width of 100.
void ToFields(const RECT& rect, long fields[4])
{
    fields[kLeft] = rect.left;
    fields[kTop] = rect.top;
    fields[kWidth] = rect.right - rect.left;
    fields[kHeight] = rect.bottom - rect.top;
}

// Edges of a rectangle from left, top, width and height, refused when they overflow.
bool FromFields(const long fields[4], RECT* rect)
{
    // The sums are made in 64 bits because a Windows long has 32: left 2147483647 with width 1
    // would overflow before it could be checked.
    const LONGLONG right = static_cast<LONGLONG>(fields[kLeft]) + fields[kWidth];
    const LONGLONG bottom = static_cast<LONGLONG>(fields[kTop]) + fields[kHeight];
    if (right > LONG_MAX || bottom > LONG_MAX || right < LONG_MIN || bottom < LONG_MIN)
        return false;
    *rect = {fields[kLeft], fields[kTop], static_cast<LONG>(right), static_cast<LONG>(bottom)};
    return true;
}

}  // namespace

// The lock is declared outside the do block, so it lasts until the calling method returns and
// covers the work after the check. Use it as a plain statement, once per scope, and not as the
// body of an unbraced if.
#define CHECK_CONNECTED()                    \
    CAutoLock lock(m_pInterfaceLock);        \
    do {                                     \
        const HRESULT hr = CheckConnected(); \
        if (FAILED(hr))                      \
            return hr;                       \
    } while (0)

CBaseControlVideo::CBaseControlVideo(CBaseFilter* filter, CCritSec* interfaceLock)
    : m_pFilter(filter), m_pInterfaceLock(interfaceLock)
{}

HRESULT CBaseControlVideo::CheckConnected() const
{
    // The pin is null until SetControlVideoPin is called, which counts as unconnected.
    return m_pPin && m_pPin->IsConnected() ? S_OK : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseControlVideo::OnVideoSizeChange()
{
    const VIDEOINFOHEADER* format = GetVideoFormat();
    if (!format)
        return VFW_E_NOT_CONNECTED;
    // A negative biHeight marks a top-down image, so the sign is dropped to get the size.
    const LONG width = format->bmiHeader.biWidth;
    const LONG height =
        format->bmiHeader.biHeight < 0 ? -format->bmiHeader.biHeight : format->bmiHeader.biHeight;
    // Both sizes travel in one parameter, width in the low 16 bits and height in the high 16: 640
    // by 480 becomes 0x01E00280.
    return m_pFilter->NotifyEvent(EC_VIDEO_SIZE_CHANGED, MAKELPARAM(width, height), 0);
}

// Right and bottom may equal the video size because they are exclusive. For 640 by 480 video, {0,
// 0, 640, 480} passes, while {0, 0, 641, 480} and any empty or inverted rectangle are refused. The
// pointer itself is not checked.
HRESULT CBaseControlVideo::CheckSourceRect(const RECT* source)
{
    const VIDEOINFOHEADER* format = GetVideoFormat();
    if (!format)
        return VFW_E_NOT_CONNECTED;
    const LONG width = format->bmiHeader.biWidth;
    const LONG height =
        format->bmiHeader.biHeight < 0 ? -format->bmiHeader.biHeight : format->bmiHeader.biHeight;
    if (source->left < 0 || source->top < 0 || source->right > width || source->bottom > height ||
        source->left >= source->right || source->top >= source->bottom)
        return E_INVALIDARG;
    return S_OK;
}

HRESULT CBaseControlVideo::CheckTargetRect(const RECT* target)
{
    // Only the size matters here: negative or far-off positions are accepted, since a destination
    // is not bounded by the video.
    if (target->right <= target->left || target->bottom <= target->top)
        return E_INVALIDARG;
    return S_OK;
}

// Works in two calls: with a null image it reports the bytes needed, and with a buffer it checks
// the given size and copies. The size is left as the caller passed it when pixels are copied.
// Format and source must not be null.
HRESULT CBaseControlVideo::CopyImage(IMediaSample* sample, const VIDEOINFOHEADER* format,
                                     long* bufferSizeBytes, BYTE* image, const RECT* source)
{
    if (!bufferSizeBytes)
        return E_POINTER;
    const BITMAPINFOHEADER& header = format->bmiHeader;
    // At 8 bits or more per pixel, in the uncompressed formats accepted here, a pixel starts on a
    // byte boundary, which the byte offsets below rely on.
    if (header.biBitCount < 8 || header.biCompression != BI_RGB)
        return E_NOTIMPL;
    // The rectangle is checked when set, but the image may have changed since.
    if (source->left < 0 || source->top < 0 || source->right > header.biWidth ||
        source->bottom > DibHeight(header) || source->left >= source->right || source->top >= source->bottom)
        return E_INVALIDARG;
    const LONG width = source->right - source->left;
    const LONG height = source->bottom - source->top;
    // DIB rows are padded to a multiple of four bytes. Three pixels at 24 bits take 72 bits; (72 +
    // 31) / 32 is 3, times 4 gives 12 bytes for 9 bytes of pixels.
    const LONGLONG rowBytes = ((static_cast<LONGLONG>(width) * header.biBitCount + 31) / 32) * 4;
    const LONGLONG sizeBytes = sizeof(BITMAPINFOHEADER) + rowBytes * height;
    // The size is reported through a long, so a larger one could not be returned.
    if (sizeBytes > LONG_MAX)
        return E_OUTOFMEMORY;
    if (!image) {
        *bufferSizeBytes = static_cast<long>(sizeBytes);
        return S_OK;
    }
    // The buffer must hold the header as well as the padded rows.
    if (*bufferSizeBytes < sizeBytes)
        return E_OUTOFMEMORY;
    BYTE* pixels = nullptr;
    if (FAILED(sample->GetPointer(&pixels)) || !pixels)
        return E_UNEXPECTED;
    const LONGLONG sourceRowBytes = DibWidthBytes(header);
    const LONG sourceHeight = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    // A sample shorter than the full source image is refused, because the row offsets below assume
    // that every row is present.
    if (sample->GetActualDataLength() < sourceRowBytes * sourceHeight)
        return E_UNEXPECTED;

    // The copy keeps the source's depth and compression but describes only the rectangle. Its
    // positive height declares it bottom-up, whichever way the source is stored.
    BITMAPINFOHEADER copy = header;
    copy.biSize = sizeof copy;
    copy.biWidth = width;
    copy.biHeight = height;
    copy.biSizeImage = static_cast<DWORD>(rowBytes * height);
    copy.biClrUsed = 0;
    std::memcpy(image, &copy, sizeof copy);
    BYTE* out = image + sizeof copy;
    // The copy is bottom-up; its last row is the top row of the rectangle.
    for (LONG y = 0; y < height; ++y) {
        const LONG sourceRow = source->top + y;
        // Rectangle rows count from the top, but a positive biHeight means that the bottom row is
        // stored first. In a 480-row bottom-up image, row 0 is stored as row 479; in a top-down
        // image, it stays row 0.
        const LONG storedRow = header.biHeight > 0 ? sourceHeight - 1 - sourceRow : sourceRow;
        const BYTE* from = pixels + storedRow * sourceRowBytes + source->left * header.biBitCount / 8;
        // Only the pixel bytes are copied, while the destination advances by the padded row size.
        // With a height of 100, the first pass writes output row 99.
        std::memcpy(out + (height - 1 - y) * rowBytes, from,
                    static_cast<size_t>(width * header.biBitCount / 8));
    }
    return S_OK;
}

STDMETHODIMP CBaseControlVideo::GetTypeInfoCount(UINT* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

STDMETHODIMP CBaseControlVideo::get_AvgTimePerFrame(REFTIME* seconds)
{
    if (!seconds)
        return E_POINTER;
    // The pointer is tested before the lock is taken, so a null argument gives E_POINTER even when
    // the pin is unconnected.
    CHECK_CONNECTED();
    const VIDEOINFOHEADER* format = GetVideoFormat();
    // The derived class may have no format even when the pin is connected, so this is checked
    // separately.
    if (!format)
        return VFW_E_NOT_CONNECTED;
    *seconds = static_cast<double>(format->AvgTimePerFrame) / 10000000.0;
    // The format counts in units of 100 nanoseconds: 400000 becomes 0.04 seconds, or 25 frames per
    // second.
    return S_OK;
}

STDMETHODIMP CBaseControlVideo::get_BitRate(long* bitsPerSecond)
{
    if (!bitsPerSecond)
        return E_POINTER;
    CHECK_CONNECTED();
    const VIDEOINFOHEADER* format = GetVideoFormat();
    if (!format)
        return VFW_E_NOT_CONNECTED;
    *bitsPerSecond = static_cast<long>(format->dwBitRate);
    return S_OK;
}

STDMETHODIMP CBaseControlVideo::get_BitErrorRate(long* errorsPerSecond)
{
    if (!errorsPerSecond)
        return E_POINTER;
    CHECK_CONNECTED();
    const VIDEOINFOHEADER* format = GetVideoFormat();
    if (!format)
        return VFW_E_NOT_CONNECTED;
    *errorsPerSecond = static_cast<long>(format->dwBitErrorRate);
    return S_OK;
}

// Reports the height as a positive number for top-down images too. Both pointers are required, so
// the single-value getters below pass a local for the one they don't need.
STDMETHODIMP CBaseControlVideo::GetVideoSize(long* width, long* height)
{
    if (!width || !height)
        return E_POINTER;
    CHECK_CONNECTED();
    const VIDEOINFOHEADER* format = GetVideoFormat();
    if (!format)
        return VFW_E_NOT_CONNECTED;
    *width = format->bmiHeader.biWidth;
    *height = format->bmiHeader.biHeight < 0 ? -format->bmiHeader.biHeight : format->bmiHeader.biHeight;
    return S_OK;
}

STDMETHODIMP CBaseControlVideo::get_VideoWidth(long* width)
{
    long height = 0;
    // A null width is caught by GetVideoSize, so no check is needed here.
    return GetVideoSize(width, &height);
}

STDMETHODIMP CBaseControlVideo::get_VideoHeight(long* height)
{
    long width = 0;
    return GetVideoSize(&width, height);
}

// Shared by the eight rectangle getters; `source` picks the source rectangle when true and the
// destination when false. The value is written only on success.
HRESULT CBaseControlVideo::GetField(bool source, int field, long* value)
{
    if (!value)
        return E_POINTER;
    CHECK_CONNECTED();
    RECT rect = {};
    const HRESULT hr = source ? GetSourceRect(&rect) : GetTargetRect(&rect);
    if (FAILED(hr))
        return hr;
    long fields[4];
    ToFields(rect, fields);
    *value = fields[field];
    return S_OK;
}

// Changes one field and keeps the other three, so moving the left edge moves the right edge too.
// The result must be valid after each step: with 640-wide video and a full-width source, setting
// left to 100 gives a right edge of 740 and fails. Reduce the width first, or use
// SetSourcePosition to change everything at once.
HRESULT CBaseControlVideo::ChangeSource(int field, long value)
{
    CHECK_CONNECTED();
    RECT rect = {};
    HRESULT hr = GetSourceRect(&rect);
    if (FAILED(hr))
        return hr;
    long fields[4];
    ToFields(rect, fields);
    fields[field] = value;
    if (!FromFields(fields, &rect))
        return E_INVALIDARG;
    hr = CheckSourceRect(&rect);
    if (FAILED(hr))
        return hr;
    return SetSourceRect(&rect);
}

// Works like ChangeSource, but the rectangle need only have a positive width and height, so the
// order of moves and resizes matters less.
HRESULT CBaseControlVideo::ChangeTarget(int field, long value)
{
    CHECK_CONNECTED();
    RECT rect = {};
    HRESULT hr = GetTargetRect(&rect);
    if (FAILED(hr))
        return hr;
    long fields[4];
    ToFields(rect, fields);
    fields[field] = value;
    if (!FromFields(fields, &rect))
        return E_INVALIDARG;
    hr = CheckTargetRect(&rect);
    if (FAILED(hr))
        return hr;
    return SetTargetRect(&rect);
}

STDMETHODIMP CBaseControlVideo::put_SourceLeft(long left)
{
    // Setting left or top shifts the rectangle; setting width or height keeps its top-left corner.
    return ChangeSource(kLeft, left);
}
STDMETHODIMP CBaseControlVideo::get_SourceLeft(long* left)
{
    return GetField(true, kLeft, left);
}
STDMETHODIMP CBaseControlVideo::put_SourceWidth(long width)
{
    return ChangeSource(kWidth, width);
}
STDMETHODIMP CBaseControlVideo::get_SourceWidth(long* width)
{
    return GetField(true, kWidth, width);
}
STDMETHODIMP CBaseControlVideo::put_SourceTop(long top)
{
    return ChangeSource(kTop, top);
}
STDMETHODIMP CBaseControlVideo::get_SourceTop(long* top)
{
    return GetField(true, kTop, top);
}
STDMETHODIMP CBaseControlVideo::put_SourceHeight(long height)
{
    return ChangeSource(kHeight, height);
}
STDMETHODIMP CBaseControlVideo::get_SourceHeight(long* height)
{
    return GetField(true, kHeight, height);
}
STDMETHODIMP CBaseControlVideo::put_DestinationLeft(long left)
{
    // The destination accessors use the same field indexes as the source ones but go through the
    // target rectangle.
    return ChangeTarget(kLeft, left);
}
STDMETHODIMP CBaseControlVideo::get_DestinationLeft(long* left)
{
    return GetField(false, kLeft, left);
}
STDMETHODIMP CBaseControlVideo::put_DestinationWidth(long width)
{
    return ChangeTarget(kWidth, width);
}
STDMETHODIMP CBaseControlVideo::get_DestinationWidth(long* width)
{
    return GetField(false, kWidth, width);
}
STDMETHODIMP CBaseControlVideo::put_DestinationTop(long top)
{
    return ChangeTarget(kTop, top);
}
STDMETHODIMP CBaseControlVideo::get_DestinationTop(long* top)
{
    return GetField(false, kTop, top);
}
STDMETHODIMP CBaseControlVideo::put_DestinationHeight(long height)
{
    return ChangeTarget(kHeight, height);
}
STDMETHODIMP CBaseControlVideo::get_DestinationHeight(long* height)
{
    return GetField(false, kHeight, height);
}

// Validates the four values together, so the rectangle can move and shrink in one call without
// passing through an invalid intermediate state.
STDMETHODIMP CBaseControlVideo::SetSourcePosition(long left, long top, long width, long height)
{
    CHECK_CONNECTED();
    const long fields[4] = {left, top, width, height};
    RECT rect = {};
    if (!FromFields(fields, &rect))
        return E_INVALIDARG;
    const HRESULT hr = CheckSourceRect(&rect);
    if (FAILED(hr))
        return hr;
    return SetSourceRect(&rect);
}

STDMETHODIMP CBaseControlVideo::GetSourcePosition(long* left, long* top, long* width, long* height)
{
    // All four results are required; there is no way to skip one.
    if (!left || !top || !width || !height)
        return E_POINTER;
    CHECK_CONNECTED();
    RECT rect = {};
    const HRESULT hr = GetSourceRect(&rect);
    if (FAILED(hr))
        return hr;
    long fields[4];
    ToFields(rect, fields);
    *left = fields[kLeft];
    *top = fields[kTop];
    *width = fields[kWidth];
    *height = fields[kHeight];
    return S_OK;
}

STDMETHODIMP CBaseControlVideo::SetDefaultSourcePosition()
{
    CHECK_CONNECTED();
    // The derived class decides what the default is, so no rectangle is checked here.
    return SetDefaultSourceRect();
}

STDMETHODIMP CBaseControlVideo::SetDestinationPosition(long left, long top, long width, long height)
{
    CHECK_CONNECTED();
    const long fields[4] = {left, top, width, height};
    RECT rect = {};
    if (!FromFields(fields, &rect))
        return E_INVALIDARG;
    // The destination is tested for a positive size only, not against the video or the window.
    const HRESULT hr = CheckTargetRect(&rect);
    if (FAILED(hr))
        return hr;
    return SetTargetRect(&rect);
}

STDMETHODIMP CBaseControlVideo::GetDestinationPosition(long* left, long* top, long* width, long* height)
{
    if (!left || !top || !width || !height)
        return E_POINTER;
    CHECK_CONNECTED();
    RECT rect = {};
    const HRESULT hr = GetTargetRect(&rect);
    if (FAILED(hr))
        return hr;
    long fields[4];
    ToFields(rect, fields);
    *left = fields[kLeft];
    *top = fields[kTop];
    *width = fields[kWidth];
    *height = fields[kHeight];
    return S_OK;
}

STDMETHODIMP CBaseControlVideo::SetDefaultDestinationPosition()
{
    CHECK_CONNECTED();
    return SetDefaultTargetRect();
}

// With a null palette it reports how many colours exist and ignores start and count. Otherwise it
// copies from start and reports how many were copied, which can be fewer than requested.
STDMETHODIMP CBaseControlVideo::GetVideoPaletteEntries(long start, long count, long* returned, long* palette)
{
    if (!returned)
        return E_POINTER;
    CHECK_CONNECTED();
    const VIDEOINFOHEADER* format = GetVideoFormat();
    if (!format)
        return VFW_E_NOT_CONNECTED;
    if (format->bmiHeader.biBitCount > 8)
        return VFW_E_NO_PALETTE_AVAILABLE;
    // A depth of 8 bits allows 256 colours and 4 bits allows 16. A biClrUsed of zero, or one above
    // that limit, falls back to the limit.
    const DWORD most = 1u << format->bmiHeader.biBitCount;
    const DWORD colours = format->bmiHeader.biClrUsed && format->bmiHeader.biClrUsed < most
                              ? format->bmiHeader.biClrUsed
                              : most;
    if (!palette) {
        *returned = static_cast<long>(colours);
        return S_OK;
    }
    if (start < 0 || count < 0 || static_cast<DWORD>(start) >= colours)
        return E_INVALIDARG;
    // The request is cut at the end of the table: with 256 colours, start 250 and count 10, only 6
    // entries are copied.
    const DWORD available = colours - static_cast<DWORD>(start);
    const DWORD copied = static_cast<DWORD>(count) < available ? static_cast<DWORD>(count) : available;
    // The colour table is read through VIDEOINFO, whose layout places it directly after the bitmap
    // header. RGB then puts red in the low byte, whereas RGBQUAD stores blue first.
    const RGBQUAD* table = reinterpret_cast<const VIDEOINFO*>(format)->bmiColors + start;
    for (DWORD i = 0; i < copied; ++i)
        palette[i] = static_cast<long>(RGB(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue));
    *returned = static_cast<long>(copied);
    return S_OK;
}

STDMETHODIMP CBaseControlVideo::GetCurrentImage(long* bufferSizeBytes, long* image)
{
    if (!bufferSizeBytes)
        return E_POINTER;
    CHECK_CONNECTED();
    // Only a paused renderer holds a still image worth copying.
    FILTER_STATE state = State_Stopped;
    // A zero timeout asks for the state without waiting. If the call leaves the state unset, the
    // initial State_Stopped makes the request fail.
    m_pFilter->GetState(0, &state);
    if (state != State_Paused)
        return VFW_E_NOT_PAUSED;
    return GetStaticImage(bufferSizeBytes, image);
}

STDMETHODIMP CBaseControlVideo::IsUsingDefaultSource()
{
    CHECK_CONNECTED();
    // The derived class's result is returned unchanged, so its success code carries the answer.
    return IsDefaultSourceRect();
}

STDMETHODIMP CBaseControlVideo::IsUsingDefaultDestination()
{
    CHECK_CONNECTED();
    return IsDefaultTargetRect();
}
