/*
 * Answers seeking requests by passing them to whatever is connected to the given pin. The peer is
 * looked up afresh on each forwarded call and released afterwards, so a reconnected pin is
 * followed and no reference is kept between calls. The renderer's variant keeps one media time of
 * its own under a lock and consults the peer for the current position only when it has none.
 */
#include "platform/dshow/PosPassThru.h"

// The pin is stored without taking a reference, so it must outlive this object.
CPosPassThru::CPosPassThru(LPCTSTR name, LPUNKNOWN outer, HRESULT* result, IPin* pin)
    : CUnknown(name, outer, result), m_pPin(pin)
{}

STDMETHODIMP CPosPassThru::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IMediaSeeking)
        return GetInterface(static_cast<IMediaSeeking*>(this), out);
    return CUnknown::NonDelegatingQueryInterface(iid, out);
}

// On success the caller holds a reference to `seeking` and must release it. An unconnected pin and
// a peer without IMediaSeeking both give E_NOTIMPL, whatever the underlying error was.
HRESULT CPosPassThru::GetPeerSeeking(IMediaSeeking** seeking)
{
    *seeking = nullptr;
    IPin* peer = nullptr;
    HRESULT hr = m_pPin->ConnectedTo(&peer);
    if (FAILED(hr))
        return E_NOTIMPL;
    hr = peer->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(seeking));
    // ConnectedTo returned the pin with a reference. It can go now, because a successful query has
    // given the seeking interface a reference of its own.
    peer->Release();
    return FAILED(hr) ? E_NOTIMPL : S_OK;
}

// Forwards one call to the upstream seeking interface.
#define TAMO_PASS_THROUGH(call)                  \
    IMediaSeeking* peer = nullptr;               \
    const HRESULT found = GetPeerSeeking(&peer); \
    if (FAILED(found))                           \
        return found;                            \
    const HRESULT hr = peer->call;               \
    peer->Release();                             \
    return hr

// The macro declares locals and returns, so it has to be the whole body of a method. Arguments are
// not checked on this side, and the peer's result comes back unchanged.
STDMETHODIMP CPosPassThru::GetCapabilities(DWORD* capabilities)
{
    TAMO_PASS_THROUGH(GetCapabilities(capabilities));
}

STDMETHODIMP CPosPassThru::CheckCapabilities(DWORD* capabilities)
{
    TAMO_PASS_THROUGH(CheckCapabilities(capabilities));
}

STDMETHODIMP CPosPassThru::IsFormatSupported(const GUID* format)
{
    TAMO_PASS_THROUGH(IsFormatSupported(format));
}

STDMETHODIMP CPosPassThru::QueryPreferredFormat(GUID* format)
{
    TAMO_PASS_THROUGH(QueryPreferredFormat(format));
}

STDMETHODIMP CPosPassThru::GetTimeFormat(GUID* format)
{
    TAMO_PASS_THROUGH(GetTimeFormat(format));
}

STDMETHODIMP CPosPassThru::IsUsingTimeFormat(const GUID* format)
{
    TAMO_PASS_THROUGH(IsUsingTimeFormat(format));
}

STDMETHODIMP CPosPassThru::SetTimeFormat(const GUID* format)
{
    TAMO_PASS_THROUGH(SetTimeFormat(format));
}

STDMETHODIMP CPosPassThru::GetDuration(LONGLONG* duration)
{
    TAMO_PASS_THROUGH(GetDuration(duration));
}

STDMETHODIMP CPosPassThru::GetStopPosition(LONGLONG* stop)
{
    TAMO_PASS_THROUGH(GetStopPosition(stop));
}

STDMETHODIMP CPosPassThru::GetCurrentPosition(LONGLONG* current)
{
    TAMO_PASS_THROUGH(GetCurrentPosition(current));
}

STDMETHODIMP CPosPassThru::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                             const GUID* sourceFormat)
{
    TAMO_PASS_THROUGH(ConvertTimeFormat(target, targetFormat, source, sourceFormat));
}

STDMETHODIMP CPosPassThru::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                        DWORD stopFlags)
{
    TAMO_PASS_THROUGH(SetPositions(current, currentFlags, stop, stopFlags));
}

STDMETHODIMP CPosPassThru::GetPositions(LONGLONG* current, LONGLONG* stop)
{
    TAMO_PASS_THROUGH(GetPositions(current, stop));
}

STDMETHODIMP CPosPassThru::GetAvailable(LONGLONG* earliest, LONGLONG* latest)
{
    TAMO_PASS_THROUGH(GetAvailable(earliest, latest));
}

STDMETHODIMP CPosPassThru::SetRate(double rate)
{
    TAMO_PASS_THROUGH(SetRate(rate));
}

STDMETHODIMP CPosPassThru::GetRate(double* rate)
{
    TAMO_PASS_THROUGH(GetRate(rate));
}

STDMETHODIMP CPosPassThru::GetPreroll(LONGLONG* preroll)
{
    TAMO_PASS_THROUGH(GetPreroll(preroll));
}

#undef TAMO_PASS_THROUGH

CRendererPosPassThru::CRendererPosPassThru(LPCTSTR name, LPUNKNOWN outer, HRESULT* result, IPin* pin)
    : CPosPassThru(name, outer, result, pin)
{}

// A sample without a media time gives S_FALSE and discards the position held so far, so that
// GetCurrentPosition turns to the peer instead of reporting a stale value. Only the start is kept.
HRESULT CRendererPosPassThru::RegisterMediaTime(IMediaSample* sample)
{
    LONGLONG start = 0;
    LONGLONG end = 0;
    CAutoLock lock(&m_PositionLock);
    if (FAILED(sample->GetMediaTime(&start, &end))) {
        m_bReset = TRUE;
        return S_FALSE;
    }
    m_StartMedia = start;
    m_bReset = FALSE;
    return S_OK;
}

// Brings back the initial state, in which no position is held and queries go upstream, until
// RegisterMediaTime next succeeds.
HRESULT CRendererPosPassThru::ResetMediaTime()
{
    CAutoLock lock(&m_PositionLock);
    m_bReset = TRUE;
    m_StartMedia = 0;
    return S_OK;
}

STDMETHODIMP CRendererPosPassThru::GetCurrentPosition(LONGLONG* current)
{
    if (!current)
        return E_POINTER;
    {
        // The lock covers only the two fields and is released before the call upstream, so it is
        // not held while other filters run. After a sample with media time 500 was registered, the
        // answer is 500; after a reset it is the peer's.
        CAutoLock lock(&m_PositionLock);
        if (!m_bReset) {
            *current = m_StartMedia;
            return S_OK;
        }
    }
    return CPosPassThru::GetCurrentPosition(current);
}
