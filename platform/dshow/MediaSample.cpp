/*
 * Carries one media buffer with its times, flags and optional format change between filters. The
 * bits of m_dwFlags decide which stored fields count, so setters update a value together with its
 * bit and getters test the bit first. The last Release does not destroy the sample: it clears the
 * properties and hands the sample back to its allocator for reuse.
 */
#include "platform/dshow/MediaSample.h"

#include "platform/dshow/BaseAllocator.h"
#include "platform/dshow/MediaType.h"

// The buffer is only pointed to; the destructor does not free it. The valid length starts as the
// full buffer size.
CMediaSample::CMediaSample(LPCTSTR, CBaseAllocator* allocator, HRESULT*, LPBYTE buffer, LONG lengthBytes)
    : m_pBuffer(buffer), m_cbBuffer(lengthBytes), m_lActual(lengthBytes), m_pAllocator(allocator)
{}

CMediaSample::~CMediaSample()
{
    DeleteMediaType(m_pMediaType);
}

STDMETHODIMP CMediaSample::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IMediaSample)
        return GetInterface(static_cast<IMediaSample*>(this), out);
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CMediaSample::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

STDMETHODIMP_(ULONG) CMediaSample::Release()
{
    const LONG left = InterlockedDecrement(&m_cRef);
    if (left == 0) {
        // Reset comes before the return, since the allocator may give the sample to another user
        // at once. After that only the local count is used.
        ResetProperties();
        m_pAllocator->ReleaseBuffer(this);
    }
    return static_cast<ULONG>(left);
}

void CMediaSample::ResetProperties()
{
    // Clearing the flags also invalidates both kinds of time, so their old values can stay in
    // place.
    m_dwFlags = 0;
    m_lActual = m_cbBuffer;
    DeleteMediaType(m_pMediaType);
    m_pMediaType = nullptr;
}

// Points the sample at another buffer and makes its full length valid; times and other flags are
// kept.
HRESULT CMediaSample::SetPointer(BYTE* buffer, LONG lengthBytes)
{
    if (lengthBytes < 0)
        return VFW_E_BUFFER_OVERFLOW;
    m_pBuffer = buffer;
    m_cbBuffer = lengthBytes;
    m_lActual = lengthBytes;
    return S_OK;
}

STDMETHODIMP CMediaSample::GetPointer(BYTE** buffer)
{
    if (!buffer)
        return E_POINTER;
    *buffer = m_pBuffer;
    return S_OK;
}

STDMETHODIMP CMediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end)
{
    if (!start || !end)
        return E_POINTER;
    if (!(m_dwFlags & kTimeValid))
        return VFW_E_SAMPLE_TIME_NOT_SET;
    *start = m_Start;
    if (m_dwFlags & kStopValid) {
        *end = m_End;
        return S_OK;
    }
    *end = m_Start + 1;
    // Without a stop time the end is a placeholder one unit after the start: a start of 400000
    // gives 400001. The return code is still a success, so callers that care must compare it.
    return VFW_S_NO_STOP_TIME;
}

STDMETHODIMP CMediaSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* end)
{
    // Both bits are cleared first, so a null start removes the times and a null end leaves no old
    // stop time behind.
    m_dwFlags &= ~(kTimeValid | kStopValid);
    if (!start)
        return S_OK;
    m_Start = *start;
    m_dwFlags |= kTimeValid;
    if (end) {
        m_End = *end;
        m_dwFlags |= kStopValid;
    }
    return S_OK;
}

STDMETHODIMP CMediaSample::IsSyncPoint()
{
    return (m_dwFlags & kSyncPoint) ? S_OK : S_FALSE;
}

STDMETHODIMP CMediaSample::SetSyncPoint(BOOL syncPoint)
{
    m_dwFlags = syncPoint ? (m_dwFlags | kSyncPoint) : (m_dwFlags & ~kSyncPoint);
    return S_OK;
}

STDMETHODIMP CMediaSample::IsPreroll()
{
    return (m_dwFlags & kPreroll) ? S_OK : S_FALSE;
}

STDMETHODIMP CMediaSample::SetPreroll(BOOL preroll)
{
    m_dwFlags = preroll ? (m_dwFlags | kPreroll) : (m_dwFlags & ~kPreroll);
    return S_OK;
}

STDMETHODIMP CMediaSample::SetActualDataLength(LONG lengthBytes)
{
    // Zero and the full buffer size are both allowed; a rejected length leaves the old one in
    // force.
    if (lengthBytes < 0 || lengthBytes > m_cbBuffer)
        return VFW_E_BUFFER_OVERFLOW;
    m_lActual = lengthBytes;
    return S_OK;
}

STDMETHODIMP CMediaSample::GetMediaType(AM_MEDIA_TYPE** type)
{
    if (!type)
        return E_POINTER;
    *type = nullptr;
    // S_FALSE means the format is unchanged. Otherwise the caller receives its own copy and must
    // free it.
    if (!(m_dwFlags & kTypeChanged) || !m_pMediaType)
        return S_FALSE;
    *type = CreateMediaType(m_pMediaType);
    return *type ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CMediaSample::SetMediaType(AM_MEDIA_TYPE* type)
{
    // The old type is dropped before the new one is copied, so if the copy fails the sample
    // carries no type change.
    DeleteMediaType(m_pMediaType);
    m_pMediaType = nullptr;
    m_dwFlags &= ~kTypeChanged;
    if (!type)
        return S_OK;
    m_pMediaType = CreateMediaType(type);
    if (!m_pMediaType)
        return E_OUTOFMEMORY;
    m_dwFlags |= kTypeChanged;
    return S_OK;
}

STDMETHODIMP CMediaSample::IsDiscontinuity()
{
    return (m_dwFlags & kDiscontinuity) ? S_OK : S_FALSE;
}

STDMETHODIMP CMediaSample::SetDiscontinuity(BOOL discontinuity)
{
    m_dwFlags = discontinuity ? (m_dwFlags | kDiscontinuity) : (m_dwFlags & ~kDiscontinuity);
    return S_OK;
}

// The end is rebuilt from the start, because m_MediaEnd holds a length and not a position.
STDMETHODIMP CMediaSample::GetMediaTime(LONGLONG* start, LONGLONG* end)
{
    if (!start || !end)
        return E_POINTER;
    if (!(m_dwFlags & kMediaTimeValid))
        return VFW_E_MEDIA_TIME_NOT_SET;
    *start = m_MediaStart;
    *end = m_MediaStart + m_MediaEnd;
    return S_OK;
}

STDMETHODIMP CMediaSample::SetMediaTime(LONGLONG* start, LONGLONG* end)
{
    if (!start) {
        m_dwFlags &= ~kMediaTimeValid;
        return S_OK;
    }
    if (!end)
        return E_POINTER;
    if (*end < *start)
        return VFW_E_START_TIME_AFTER_END;
    // Media times 100 to 130 are stored as 100 and 30. Equal start and end are accepted, and the
    // checks above fail without touching an earlier time.
    m_MediaStart = *start;
    m_MediaEnd = static_cast<LONG>(*end - *start);
    m_dwFlags |= kMediaTimeValid;
    return S_OK;
}
