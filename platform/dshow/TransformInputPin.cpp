/*
 * Connects the input side of a transform filter to its CTransformFilter. Negotiation calls consult
 * both the filter and the base pin, and a failure from the first ends most of them early. Receive
 * and EndOfStream hold m_csReceive, so they run one at a time and Stop can wait for them. Flushes
 * hold m_csFilter instead, so they can get through while a sample is still being processed.
 */
#include "platform/dshow/TransformInputPin.h"

#include "platform/dshow/TransformFilter.h"

CTransformInputPin::CTransformInputPin(LPCTSTR objectName, CTransformFilter* filter, HRESULT* result,
                                       LPCWSTR name)
    : CBaseInputPin(objectName, filter, &filter->m_csFilter, result, name), m_pTransformFilter(filter)
{}

STDMETHODIMP CTransformInputPin::QueryId(LPWSTR* id)
{
    return CBasePin::QueryId(id);
}

HRESULT CTransformInputPin::CheckConnect(IPin* pin)
{
    const HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_INPUT, pin);
    if (FAILED(hr))
        return hr;
    return CBaseInputPin::CheckConnect(pin);
}

HRESULT CTransformInputPin::BreakConnect()
{
    // The filter's result is ignored: a disconnection can't be vetoed.
    m_pTransformFilter->BreakConnect(PINDIR_INPUT);
    return CBaseInputPin::BreakConnect();
}

HRESULT CTransformInputPin::CompleteConnect(IPin* receivePin)
{
    const HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_INPUT, receivePin);
    if (FAILED(hr))
        return hr;
    return CBaseInputPin::CompleteConnect(receivePin);
}

HRESULT CTransformInputPin::CheckMediaType(const CMediaType* type)
{
    HRESULT hr = m_pTransformFilter->CheckInputType(type);
    // S_FALSE counts as success to callers, so it is turned into a real refusal.
    if (hr != S_OK)
        return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    // With the output already connected the new input must still fit it.
    CTransformOutputPin* output = m_pTransformFilter->m_pOutput;
    if (output && output->IsConnected())
        hr = m_pTransformFilter->CheckTransform(type, &output->CurrentMediaType());
    return hr;
}

HRESULT CTransformInputPin::SetMediaType(const CMediaType* type)
{
    // The base pin takes the type first; one it refuses never reaches the filter.
    const HRESULT hr = CBasePin::SetMediaType(type);
    if (FAILED(hr))
        return hr;
    return m_pTransformFilter->SetMediaType(PINDIR_INPUT, type);
}

STDMETHODIMP CTransformInputPin::Receive(IMediaSample* sample)
{
    // Held for the whole sample, including its delivery downstream.
    CAutoLock lock(&m_pTransformFilter->m_csReceive);
    return m_pTransformFilter->Receive(sample);
}

STDMETHODIMP CTransformInputPin::EndOfStream()
{
    CAutoLock lock(&m_pTransformFilter->m_csReceive);
    const HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    return m_pTransformFilter->EndOfStream();
}

STDMETHODIMP CTransformInputPin::BeginFlush()
{
    // Taking m_csReceive here could deadlock: a Receive blocked downstream holds it, and the flush
    // is what frees that call.
    CAutoLock lock(&m_pTransformFilter->m_csFilter);
    if (!IsConnected() || !m_pTransformFilter->m_pOutput->IsConnected())
        return VFW_E_NOT_CONNECTED;
    // This pin starts refusing samples before the flush travels on, so no new one slips in behind
    // it.
    const HRESULT hr = CBaseInputPin::BeginFlush();
    if (FAILED(hr))
        return hr;
    return m_pTransformFilter->BeginFlush();
}

STDMETHODIMP CTransformInputPin::EndFlush()
{
    CAutoLock lock(&m_pTransformFilter->m_csFilter);
    if (!IsConnected() || !m_pTransformFilter->m_pOutput->IsConnected())
        return VFW_E_NOT_CONNECTED;
    // The reverse order of BeginFlush: downstream finishes flushing before this pin accepts
    // samples again, so none arrives there too early.
    const HRESULT hr = m_pTransformFilter->EndFlush();
    if (FAILED(hr))
        return hr;
    return CBaseInputPin::EndFlush();
}

STDMETHODIMP CTransformInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    CBasePin::NewSegment(start, stop, rate);
    return m_pTransformFilter->NewSegment(start, stop, rate);
}
