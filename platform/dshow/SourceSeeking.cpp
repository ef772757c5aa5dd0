/*
 * Implements seeking for a source by storing start, stop, duration and rate and serving queries
 * from them. The fields are guarded by a lock that the creator supplies. A change is stored under
 * that lock first, and then ChangeStart, ChangeStop or ChangeRate is called to act on it after the
 * lock scope has ended. Media time is the one format accepted, so format calls only compare or
 * report it.
 */
#include "platform/dshow/SourceSeeking.h"

// Duration and stop begin at the largest value, which means no limit until real ones are set. The
// capabilities leave out the current position, in line with GetCurrentPosition. The lock is
// borrowed and must outlive this object.
CSourceSeeking::CSourceSeeking(LPCTSTR name, LPUNKNOWN outer, HRESULT* result, CCritSec* lock)
    : CUnknown(name, outer, result),
      m_rtDuration(static_cast<REFERENCE_TIME>(MAXLONGLONG)),
      m_rtStop(static_cast<REFERENCE_TIME>(MAXLONGLONG)),
      m_dwSeekingCaps(AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanSeekAbsolute |
                      AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration),
      m_pLock(lock)
{}

STDMETHODIMP CSourceSeeking::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IMediaSeeking)
        return GetInterface(static_cast<IMediaSeeking*>(this), out);
    return CUnknown::NonDelegatingQueryInterface(iid, out);
}

STDMETHODIMP CSourceSeeking::IsFormatSupported(const GUID* format)
{
    if (!format)
        return E_POINTER;
    // S_FALSE is a success code, so callers must compare with S_OK; a FAILED test would not notice
    // an unsupported format.
    return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

STDMETHODIMP CSourceSeeking::QueryPreferredFormat(GUID* format)
{
    if (!format)
        return E_POINTER;
    *format = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

STDMETHODIMP CSourceSeeking::SetTimeFormat(const GUID* format)
{
    if (!format)
        return E_POINTER;
    // There is nothing to store, since the format cannot change.
    return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
}

STDMETHODIMP CSourceSeeking::IsUsingTimeFormat(const GUID* format)
{
    if (!format)
        return E_POINTER;
    return *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

STDMETHODIMP CSourceSeeking::GetTimeFormat(GUID* format)
{
    if (!format)
        return E_POINTER;
    *format = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

STDMETHODIMP CSourceSeeking::GetDuration(LONGLONG* duration)
{
    if (!duration)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    *duration = m_rtDuration;
    return S_OK;
}

STDMETHODIMP CSourceSeeking::GetStopPosition(LONGLONG* stop)
{
    if (!stop)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    *stop = m_rtStop;
    return S_OK;
}

// A source knows where it starts, not where the renderers have got to.
STDMETHODIMP CSourceSeeking::GetCurrentPosition(LONGLONG*)
{
    return E_NOTIMPL;
}

STDMETHODIMP CSourceSeeking::GetCapabilities(DWORD* capabilities)
{
    if (!capabilities)
        return E_POINTER;
    *capabilities = m_dwSeekingCaps;
    return S_OK;
}

STDMETHODIMP CSourceSeeking::CheckCapabilities(DWORD* capabilities)
{
    if (!capabilities)
        return E_POINTER;
    // The caller's mask is narrowed to what is supported. Asking for forward seeking and the
    // current position leaves forward seeking and gives S_FALSE; asking for the current position
    // alone leaves zero and gives E_FAIL. An empty request gives S_OK.
    const DWORD asked = *capabilities;
    *capabilities &= m_dwSeekingCaps;
    if (*capabilities == asked)
        return S_OK;
    return *capabilities ? S_FALSE : E_FAIL;
}

STDMETHODIMP CSourceSeeking::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                               const GUID* sourceFormat)
{
    if (!target)
        return E_POINTER;
    // A null format stands for the one in use, which is media time here, so a permitted conversion
    // is a plain copy.
    const bool targetMedia = !targetFormat || *targetFormat == TIME_FORMAT_MEDIA_TIME;
    const bool sourceMedia = !sourceFormat || *sourceFormat == TIME_FORMAT_MEDIA_TIME;
    if (!targetMedia || !sourceMedia)
        return E_INVALIDARG;
    *target = source;
    return S_OK;
}

STDMETHODIMP CSourceSeeking::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                          DWORD stopFlags)
{
    // Only the positioning bits matter from here on. Zero leaves that position as it is, and its
    // pointer may then be null.
    const DWORD currentHow = currentFlags & AM_SEEKING_PositioningBitsMask;
    const DWORD stopHow = stopFlags & AM_SEEKING_PositioningBitsMask;
    if ((currentHow && !current) || (stopHow && !stop))
        return E_POINTER;
    bool startChanged = false;
    bool stopChanged = false;
    {
        CAutoLock lock(m_pLock);
        if (currentHow) {
            REFERENCE_TIME start = *current;
            // A relative value is added to the stored start. With a start of 50000000, a move of
            // -20000000 gives 30000000, while -60000000 would end below zero and is refused before
            // anything is stored.
            if (currentHow == AM_SEEKING_RelativePositioning)
                start += m_rtStart;
            if (start < 0)
                return E_INVALIDARG;
            m_rtStart = start;
            startChanged = true;
        }
        if (stopHow) {
            REFERENCE_TIME end = *stop;
            if (stopHow == AM_SEEKING_RelativePositioning)
                end += m_rtStop;
            if (end < 0)
                return E_INVALIDARG;
            m_rtStop = end;
            stopChanged = true;
        }
    }
    // The notifications come after the lock scope, so an override can wait for a streaming thread
    // that needs the same lock. ChangeStop is skipped when ChangeStart fails.
    HRESULT hr = S_OK;
    if (startChanged)
        hr = ChangeStart();
    if (SUCCEEDED(hr) && stopChanged)
        hr = ChangeStop();
    return hr;
}

// Reports the start that was last set, not how far playback has got. Either pointer may be null
// when the caller wants only the other value.
STDMETHODIMP CSourceSeeking::GetPositions(LONGLONG* current, LONGLONG* stop)
{
    CAutoLock lock(m_pLock);
    if (current)
        *current = m_rtStart;
    if (stop)
        *stop = m_rtStop;
    return S_OK;
}

STDMETHODIMP CSourceSeeking::GetAvailable(LONGLONG* earliest, LONGLONG* latest)
{
    CAutoLock lock(m_pLock);
    if (earliest)
        *earliest = 0;
    // The whole stream counts as available, from zero to the stored duration.
    if (latest)
        *latest = m_rtDuration;
    return S_OK;
}

STDMETHODIMP CSourceSeeking::SetRate(double rate)
{
    // Zero and negative rates are refused, so there is no reverse playback. The new rate is stored
    // before ChangeRate runs, which can therefore read it, and the lock scope has ended by then.
    if (rate <= 0.0)
        return E_INVALIDARG;
    {
        CAutoLock lock(m_pLock);
        m_dRateSeeking = rate;
    }
    return ChangeRate();
}

STDMETHODIMP CSourceSeeking::GetRate(double* rate)
{
    if (!rate)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    *rate = m_dRateSeeking;
    return S_OK;
}

STDMETHODIMP CSourceSeeking::GetPreroll(LONGLONG* preroll)
{
    if (!preroll)
        return E_POINTER;
    *preroll = 0;
    return S_OK;
}
