/*
 * Carries samples through a filter with two pins. The input pin calls Receive on the upstream
 * thread; Receive obtains an output buffer, copies times and flags onto it, lets the derived
 * Transform fill it and delivers it. m_csFilter guards state and pin creation, m_csReceive the
 * sample in progress, and Stop and Pause take them in that order. StartStreaming and StopStreaming
 * are called only when both pins are connected.
 */
#include "platform/dshow/TransformFilter.h"

#include <cwchar>
#include <new>

CTransformFilter::CTransformFilter(LPCTSTR name, LPUNKNOWN outer, REFCLSID classId)
    : CBaseFilter(name, outer, &m_csFilter, classId)
{}

CTransformFilter::~CTransformFilter()
{
    delete m_pInput;
    delete m_pOutput;
}

CBasePin* CTransformFilter::GetPin(int index)
{
    CAutoLock lock(&m_csFilter);
    // The pins are made on first use, both or neither: if the output can't be allocated, the input
    // is deleted again. Stop and Pause rely on this when they test m_pInput for null and then use
    // m_pOutput untested.
    if (!m_pInput) {
        HRESULT hr = S_OK;
        m_pInput = new (std::nothrow) CTransformInputPin(TEXT("Transform input"), this, &hr, L"XForm In");
        if (!m_pInput)
            return nullptr;
        m_pOutput = new (std::nothrow) CTransformOutputPin(TEXT("Transform output"), this, &hr, L"XForm Out");
        if (!m_pOutput) {
            delete m_pInput;
            m_pInput = nullptr;
            return nullptr;
        }
    }
    if (index == 0)
        return m_pInput;
    if (index == 1)
        return m_pOutput;
    return nullptr;
}

STDMETHODIMP CTransformFilter::FindPin(LPCWSTR id, IPin** pin)
{
    if (!id || !pin)
        return E_POINTER;
    CBasePin* found = nullptr;
    if (std::wcscmp(id, L"In") == 0 || std::wcscmp(id, L"XForm In") == 0)
        found = GetPin(0);
    else if (std::wcscmp(id, L"Out") == 0 || std::wcscmp(id, L"XForm Out") == 0)
        found = GetPin(1);
    *pin = found;
    if (!found)
        return VFW_E_NOT_FOUND;
    // The caller of FindPin owns this reference; GetPin hands out its pointer without one.
    found->AddRef();
    return S_OK;
}

STDMETHODIMP CTransformFilter::Stop()
{
    CAutoLock lock(&m_csFilter);
    if (m_State == State_Stopped)
        return S_OK;
    // Mirrors Pause, which enters the paused state without StartStreaming when a pin is
    // unconnected, so there is nothing to undo but the state.
    if (!m_pInput || !m_pInput->IsConnected() || !m_pOutput->IsConnected()) {
        m_State = State_Stopped;
        m_bEOSDelivered = FALSE;
        return S_OK;
    }
    // The input first, so no new sample starts; then wait for one in progress.
    m_pInput->Inactive();
    CAutoLock receiveLock(&m_csReceive);
    m_pOutput->Inactive();
    // By now both pins are inactive and m_csReceive is held, so the derived filter may free what
    // Transform uses. If it fails, m_State and m_bEOSDelivered stay as they were.
    const HRESULT hr = StopStreaming();
    if (SUCCEEDED(hr)) {
        m_State = State_Stopped;
        m_bEOSDelivered = FALSE;
    }
    return hr;
}

STDMETHODIMP CTransformFilter::Pause()
{
    CAutoLock lock(&m_csFilter);
    HRESULT hr = S_OK;
    if (m_State == State_Paused)
        return S_OK;
    if (!m_pInput || !m_pInput->IsConnected()) {
        // Nothing will arrive: the stream is over as soon as it starts.
        if (m_pOutput && m_pOutput->IsConnected() && !m_bEOSDelivered) {
            m_pOutput->DeliverEndOfStream();
            // Remembered until Stop, so going from paused to running and back to paused does not
            // send a second end of stream.
            m_bEOSDelivered = TRUE;
        }
        m_State = State_Paused;
        return S_OK;
    }
    if (!m_pOutput->IsConnected()) {
        m_State = State_Paused;
        return S_OK;
    }
    // Only a start from stopped prepares streaming; returning from running to paused skips it. A
    // failure here keeps CBaseFilter::Pause from being called.
    if (m_State == State_Stopped) {
        CAutoLock receiveLock(&m_csReceive);
        hr = StartStreaming();
    }
    if (SUCCEEDED(hr))
        hr = CBaseFilter::Pause();
    // A skip from before the pause must not mark the next output sample as a discontinuity.
    m_bSampleSkipped = FALSE;
    return hr;
}

HRESULT CTransformFilter::InitializeOutputSample(IMediaSample* in, IMediaSample** out)
{
    REFERENCE_TIME start = 0;
    REFERENCE_TIME end = 0;
    // An input without times asks for a buffer with null times, and none are set on the output.
    const bool timed = SUCCEEDED(in->GetTime(&start, &end));
    HRESULT hr = m_pOutput->GetDeliveryBuffer(out, timed ? &start : nullptr, timed ? &end : nullptr, 0);
    if (FAILED(hr))
        return hr;
    IMediaSample* sample = *out;
    if (timed)
        sample->SetTime(&start, &end);
    LONGLONG mediaStart = 0;
    LONGLONG mediaEnd = 0;
    if (in->GetMediaTime(&mediaStart, &mediaEnd) == S_OK)
        sample->SetMediaTime(&mediaStart, &mediaEnd);
    sample->SetSyncPoint(in->IsSyncPoint() == S_OK);
    sample->SetPreroll(in->IsPreroll() == S_OK);
    // If Transform skips the second of three samples, the output made from the third is marked as
    // a discontinuity; the flag is then cleared, so the fourth is not.
    sample->SetDiscontinuity(m_bSampleSkipped || in->IsDiscontinuity() == S_OK);
    m_bSampleSkipped = FALSE;
    return S_OK;
}

HRESULT CTransformFilter::Receive(IMediaSample* sample)
{
    HRESULT hr = m_pInput->BaseReceive(sample);
    // S_FALSE is a success code but also means the sample must not be processed, hence the test
    // against S_OK and not FAILED.
    if (hr != S_OK)
        return hr;
    if (!m_pOutput->IsConnected())
        return S_OK;
    IMediaSample* out = nullptr;
    hr = InitializeOutputSample(sample, &out);
    if (FAILED(hr))
        return hr;
    hr = Transform(sample, out);
    if (hr == S_OK) {
        hr = m_pOutput->Deliver(out);
    } else if (hr == S_FALSE) {
        // The filter chose to skip this sample.
        m_bSampleSkipped = TRUE;
        // Upstream would read S_FALSE as a request to stop sending, so a skipped sample is
        // reported as accepted.
        hr = S_OK;
    }
    // Drops the reference from GetDeliveryBuffer whether the sample was delivered, skipped or
    // failed; a downstream filter that keeps the sample holds its own.
    out->Release();
    return hr;
}

HRESULT CTransformFilter::EndOfStream()
{
    return m_pOutput->DeliverEndOfStream();
}

HRESULT CTransformFilter::BeginFlush()
{
    return m_pOutput->DeliverBeginFlush();
}

HRESULT CTransformFilter::EndFlush()
{
    return m_pOutput->DeliverEndFlush();
}

HRESULT CTransformFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    if (!m_pOutput->IsConnected())
        return S_OK;
    return m_pOutput->DeliverNewSegment(start, stop, rate);
}
