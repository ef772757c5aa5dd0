/*
 * Connects the base pin's bookkeeping with the renderer, which makes the decisions. Where both
 * take part in a step, the order decides which side can refuse before the other has acted. Stream
 * end and flushing run under the interface lock taken from the renderer.
 */
#include "platform/dshow/RendererInputPin.h"

#include "platform/dshow/BaseRenderer.h"

CRendererInputPin::CRendererInputPin(CBaseRenderer* renderer, HRESULT* result, LPCWSTR name)
    : CBaseInputPin(TEXT("Renderer pin"), renderer, renderer->GetInterfaceLock(), result, name),
      m_pRenderer(renderer)
{}

STDMETHODIMP CRendererInputPin::EndOfStream()
{
    CAutoLock interfaceLock(m_pLock);
    if (IsStopped())
        return S_OK;
    if (m_bFlushing)
        return S_FALSE;
    return m_pRenderer->EndOfStream();
}

STDMETHODIMP CRendererInputPin::BeginFlush()
{
    CAutoLock interfaceLock(m_pLock);
    // The base pin enters the flush first and leaves it last, so its flush encloses the
    // renderer's. If the renderer's EndFlush fails, the base pin's is not called.
    CBaseInputPin::BeginFlush();
    return m_pRenderer->BeginFlush();
}

STDMETHODIMP CRendererInputPin::EndFlush()
{
    CAutoLock interfaceLock(m_pLock);
    const HRESULT hr = m_pRenderer->EndFlush();
    if (SUCCEEDED(hr))
        CBaseInputPin::EndFlush();
    return hr;
}

STDMETHODIMP CRendererInputPin::Receive(IMediaSample* sample)
{
    // The renderer gets at the base pin's checks through ReceiveChecks; calling Receive on the pin
    // would lead straight back to the renderer.
    return m_pRenderer->Receive(sample);
}

HRESULT CRendererInputPin::BreakConnect()
{
    const HRESULT hr = m_pRenderer->BreakConnect();
    if (FAILED(hr))
        return hr;
    return CBaseInputPin::BreakConnect();
}

HRESULT CRendererInputPin::CompleteConnect(IPin* receivePin)
{
    const HRESULT hr = m_pRenderer->CompleteConnect(receivePin);
    if (FAILED(hr))
        return hr;
    return CBaseInputPin::CompleteConnect(receivePin);
}

HRESULT CRendererInputPin::SetMediaType(const CMediaType* type)
{
    const HRESULT hr = CBaseInputPin::SetMediaType(type);
    if (FAILED(hr))
        return hr;
    // The base pin has already accepted the type when the renderer sees it.
    return m_pRenderer->SetMediaType(type);
}

HRESULT CRendererInputPin::CheckMediaType(const CMediaType* type)
{
    return m_pRenderer->CheckMediaType(type);
}

HRESULT CRendererInputPin::Active()
{
    return m_pRenderer->Active();
}

HRESULT CRendererInputPin::Inactive()
{
    m_pRenderer->Inactive();
    return CBaseInputPin::Inactive();
}
