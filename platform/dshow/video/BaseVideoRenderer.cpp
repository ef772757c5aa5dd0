/*
 * Keeps the frame statistics of a video renderer and passes display changes on to the graph.
 * Starting to stream zeroes the counters and stamps the time, each OnRenderEnd adds a frame and a
 * new stamp, and the IQualProp getters read the results. All of these take m_StatsLock, since
 * drawing and queries can come from different threads. A display change uses the interface lock
 * instead, because it looks at the pin's connection.
 */
#include "platform/dshow/video/BaseVideoRenderer.h"

#include "platform/dshow/RendererInputPin.h"

CBaseVideoRenderer::CBaseVideoRenderer(REFCLSID classId, LPCTSTR name, LPUNKNOWN outer, HRESULT* result)
    : CBaseRenderer(classId, name, outer, result)
{}

STDMETHODIMP CBaseVideoRenderer::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    // The cast picks the IQualProp base, whose vtable pointer differs from that of the
    // CBaseRenderer part.
    if (iid == IID_IQualProp)
        return GetInterface(static_cast<IQualProp*>(this), out);
    return CBaseRenderer::NonDelegatingQueryInterface(iid, out);
}

HRESULT CBaseVideoRenderer::OnStartStreaming()
{
    CAutoLock lock(&m_StatsLock);
    m_cFramesDrawn = 0;
    m_cFramesDropped = 0;
    m_StreamingStartMs = GetTickCount();
    // Equal stamps make the elapsed time zero, which get_AvgFrameRate answers with 0 until a frame
    // is drawn.
    m_LastDrawMs = m_StreamingStartMs;
    return CBaseRenderer::OnStartStreaming();
}

void CBaseVideoRenderer::OnRenderStart(IMediaSample*) {}

void CBaseVideoRenderer::OnRenderEnd(IMediaSample*)
{
    CAutoLock lock(&m_StatsLock);
    ++m_cFramesDrawn;
    m_LastDrawMs = GetTickCount();
}

HRESULT CBaseVideoRenderer::OnDisplayChange()
{
    CAutoLock lock(&m_InterfaceLock);
    // Without a connection there is nothing to renegotiate, and S_FALSE tells the caller that no
    // event was sent.
    if (!m_pInputPin || !m_pInputPin->IsConnected())
        return S_FALSE;
    // The graph reconnects the pin once told; the held type may no longer draw.
    IPin* pin = m_pInputPin;
    // The event carries the pin as a bare integer, so this reference holds it for the length of
    // the call.
    pin->AddRef();
    NotifyEvent(EC_DISPLAY_CHANGED, reinterpret_cast<LONG_PTR>(pin), 0);
    pin->Release();
    return S_OK;
}

STDMETHODIMP CBaseVideoRenderer::get_FramesDroppedInRenderer(int* frames)
{
    if (!frames)
        return E_POINTER;
    CAutoLock lock(&m_StatsLock);
    *frames = m_cFramesDropped;
    return S_OK;
}

STDMETHODIMP CBaseVideoRenderer::get_FramesDrawn(int* frames)
{
    if (!frames)
        return E_POINTER;
    CAutoLock lock(&m_StatsLock);
    *frames = m_cFramesDrawn;
    return S_OK;
}

STDMETHODIMP CBaseVideoRenderer::get_AvgFrameRate(int* hundredthsPerSecond)
{
    if (!hundredthsPerSecond)
        return E_POINTER;
    CAutoLock lock(&m_StatsLock);
    // Unsigned subtraction stays right when the tick count wraps. The span ends at the last drawn
    // frame, so the rate does not sink while nothing is drawn. For 300 frames in 10000 ms the
    // result is 300 * 100000 / 10000 = 3000, or 30.00 frames a second. The product is 64-bit
    // because an int would overflow beyond 21474 frames.
    const DWORD elapsedMs = m_LastDrawMs - m_StreamingStartMs;
    *hundredthsPerSecond =
        elapsedMs == 0 ? 0 : static_cast<int>(static_cast<LONGLONG>(m_cFramesDrawn) * 100000 / elapsedMs);
    return S_OK;
}

// Timing statistics are not gathered; the answers say "no deviation".
STDMETHODIMP CBaseVideoRenderer::get_Jitter(int* jitterMs)
{
    if (!jitterMs)
        return E_POINTER;
    *jitterMs = 0;
    return S_OK;
}

STDMETHODIMP CBaseVideoRenderer::get_AvgSyncOffset(int* offsetMs)
{
    if (!offsetMs)
        return E_POINTER;
    *offsetMs = 0;
    return S_OK;
}

STDMETHODIMP CBaseVideoRenderer::get_DevSyncOffset(int* deviationMs)
{
    if (!deviationMs)
        return E_POINTER;
    *deviationMs = 0;
    return S_OK;
}
