/*
 * Holds one sample at a time, waits until the reference clock reaches its start time and draws it.
 * Receive runs on the streaming thread and blocks in WaitForRenderTime, while state changes and
 * flushes arrive on other threads and wake it through m_ThreadSignal. m_InterfaceLock covers state
 * changes and m_RendererLock the held sample and end-of-stream flags; where both are needed, the
 * interface lock comes first. Code that waits for Receive to leave must not hold m_RendererLock,
 * which Receive needs on its way out.
 */
#include "platform/dshow/BaseRenderer.h"

#include <cwchar>
#include <new>

#include "platform/dshow/RendererInputPin.h"

// The base is constructed before m_InterfaceLock, so it may store the lock's address but must not
// enter it.
CBaseRenderer::CBaseRenderer(REFCLSID classId, LPCTSTR name, LPUNKNOWN outer, HRESULT* result)
    : CBaseFilter(name, outer, &m_InterfaceLock, classId, result)
{
    Ready();
}

CBaseRenderer::~CBaseRenderer()
{
    StopStreaming();
    ClearPendingSample();
    // Deleted before the pin, because it was constructed with a pointer to that pin.
    delete m_pPosition;
    delete m_pInputPin;
}

STDMETHODIMP CBaseRenderer::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IMediaSeeking)
        return GetMediaPositionInterface(iid, out);
    if (iid == IID_IAMFilterMiscFlags)
        return GetInterface(static_cast<IAMFilterMiscFlags*>(this), out);
    return CBaseFilter::NonDelegatingQueryInterface(iid, out);
}

HRESULT CBaseRenderer::GetMediaPositionInterface(REFIID iid, void** out)
{
    CAutoLock lock(&m_InterfaceLock);
    if (!m_pPosition) {
        CBasePin* pin = GetPin(0);
        if (!pin)
            return E_OUTOFMEMORY;
        HRESULT hr = S_OK;
        m_pPosition = new (std::nothrow)
            CRendererPosPassThru(TEXT("Renderer position"), CBaseFilter::GetOwner(), &hr, pin);
        if (!m_pPosition)
            return E_OUTOFMEMORY;
    }
    return m_pPosition->NonDelegatingQueryInterface(iid, out);
}

// Creates the single input pin on first use. No reference is added, so a caller that hands the pin
// out must add one, as FindPin does.
CBasePin* CBaseRenderer::GetPin(int index)
{
    CAutoLock lock(&m_InterfaceLock);
    if (index != 0)
        return nullptr;
    if (!m_pInputPin) {
        HRESULT hr = S_OK;
        m_pInputPin = new (std::nothrow) CRendererInputPin(this, &hr, L"In");
        if (m_pInputPin && FAILED(hr)) {
            delete m_pInputPin;
            m_pInputPin = nullptr;
        }
    }
    return m_pInputPin;
}

STDMETHODIMP CBaseRenderer::FindPin(LPCWSTR id, IPin** pin)
{
    if (!id || !pin)
        return E_POINTER;
    *pin = nullptr;
    if (std::wcscmp(id, L"In") != 0)
        return VFW_E_NOT_FOUND;
    CBasePin* input = GetPin(0);
    if (!input)
        return E_OUTOFMEMORY;
    *pin = input;
    input->AddRef();
    return S_OK;
}

BOOL CBaseRenderer::HaveCurrentSample()
{
    CAutoLock lock(&m_RendererLock);
    return m_pMediaSample != nullptr;
}

IMediaSample* CBaseRenderer::GetCurrentSample()
{
    CAutoLock lock(&m_RendererLock);
    // Added under the lock, so ClearPendingSample cannot release the sample in between. The caller
    // must release it.
    if (m_pMediaSample)
        m_pMediaSample->AddRef();
    return m_pMediaSample;
}

// A pause is complete once there is a sample to show, or when none can come because the pin is
// unconnected or the stream has ended. Otherwise S_FALSE says the change is pending, and the first
// sample taken by Receive completes it.
HRESULT CBaseRenderer::CompleteStateChange(FILTER_STATE)
{
    if (!m_pInputPin || !m_pInputPin->IsConnected() || IsEndOfStream()) {
        Ready();
        return S_OK;
    }
    if (HaveCurrentSample()) {
        Ready();
        return S_OK;
    }
    NotReady();
    return S_FALSE;
}

STDMETHODIMP CBaseRenderer::Stop()
{
    CAutoLock lock(&m_InterfaceLock);
    if (m_State == State_Stopped)
        return S_OK;
    if (!m_pInputPin || !m_pInputPin->IsConnected()) {
        m_State = State_Stopped;
        return S_OK;
    }
    CBaseFilter::Stop();
    {
        CAutoLock sampleLock(&m_RendererLock);
        // Makes a waiting Receive give up its sample and later ones be refused. It stays set until
        // Pause leaves the stopped state.
        m_bAbort = TRUE;
        StopStreaming();
        CancelNotification();
        m_bEOS = FALSE;
        m_bEOSDelivered = FALSE;
        m_ThreadSignal.Set();
    }
    // The inner block has already released m_RendererLock; holding it here would deadlock with the
    // streaming thread. The interface lock stays held, so no new Receive can get in meanwhile.
    WaitForReceiveToComplete();
    ClearPendingSample();
    if (m_pPosition)
        m_pPosition->ResetMediaTime();
    Ready();
    return S_OK;
}

STDMETHODIMP CBaseRenderer::Pause()
{
    CAutoLock lock(&m_InterfaceLock);
    const FILTER_STATE oldState = m_State;
    if (m_State == State_Paused)
        return CompleteStateChange(State_Paused);
    if (!m_pInputPin || !m_pInputPin->IsConnected()) {
        m_State = State_Paused;
        return CompleteStateChange(State_Paused);
    }
    // Only a start from stopped resets these. A pause while running keeps m_bEOS, so an ended
    // stream is still known to have ended.
    if (oldState == State_Stopped) {
        CAutoLock sampleLock(&m_RendererLock);
        m_bAbort = FALSE;
        m_bEOS = FALSE;
        m_bEOSDelivered = FALSE;
    }
    const HRESULT hr = CBaseFilter::Pause();
    if (FAILED(hr))
        return hr;
    {
        CAutoLock sampleLock(&m_RendererLock);
        StopStreaming();
        // The advise was made for the old start time. Clearing m_bScheduled lets the held sample
        // be scheduled afresh after the next Run.
        CancelNotification();
        m_ThreadSignal.Set();
    }
    return CompleteStateChange(oldState);
}

STDMETHODIMP CBaseRenderer::Run(REFERENCE_TIME start)
{
    CAutoLock lock(&m_InterfaceLock);
    if (m_State == State_Running)
        return S_OK;
    const HRESULT hr = CBaseFilter::Run(start);
    if (FAILED(hr))
        return hr;
    Ready();
    if (!m_pInputPin || !m_pInputPin->IsConnected()) {
        // The graph waits for completion from every renderer, and one without a connection will
        // never receive an end of stream.
        NotifyEvent(EC_COMPLETE, S_OK, 0);
        return S_OK;
    }
    return StartStreaming();
}

STDMETHODIMP CBaseRenderer::GetState(DWORD timeoutMs, FILTER_STATE* state)
{
    if (!state)
        return E_POINTER;
    // While paused, waits up to timeoutMs for the pause to complete; on a timeout the state is
    // still reported, with VFW_S_STATE_INTERMEDIATE.
    if (m_State == State_Paused && WaitForSingleObject(m_evComplete, timeoutMs) == WAIT_TIMEOUT) {
        *state = m_State;
        return VFW_S_STATE_INTERMEDIATE;
    }
    *state = m_State;
    return S_OK;
}

HRESULT CBaseRenderer::StartStreaming()
{
    CAutoLock sampleLock(&m_RendererLock);
    if (m_bStreaming)
        return S_OK;
    // Must be set before SendEndOfStream, which does nothing while not streaming.
    m_bStreaming = TRUE;
    const HRESULT hr = OnStartStreaming();
    // A stream that ended while paused completes now.
    if (!m_pMediaSample)
        SendEndOfStream();
    // Wakes a Receive that has held its sample through the pause, so it can now schedule it.
    m_ThreadSignal.Set();
    return hr;
}

HRESULT CBaseRenderer::StopStreaming()
{
    CAutoLock sampleLock(&m_RendererLock);
    if (!m_bStreaming)
        return S_OK;
    m_bStreaming = FALSE;
    return OnStopStreaming();
}

HRESULT CBaseRenderer::SendEndOfStream()
{
    // Sends completion once per stream and only while streaming. An end that arrives during a
    // pause stays in m_bEOS until StartStreaming calls this again. Callers hold m_RendererLock.
    if (!m_bEOS || m_bEOSDelivered || !m_bStreaming)
        return S_OK;
    m_bEOSDelivered = TRUE;
    return NotifyEvent(EC_COMPLETE, S_OK, 0);
}

void CBaseRenderer::ClearPendingSample()
{
    CAutoLock sampleLock(&m_RendererLock);
    if (m_pMediaSample) {
        m_pMediaSample->Release();
        m_pMediaSample = nullptr;
    }
    m_bScheduled = FALSE;
}

// S_OK means draw at once, because the sample has no time or there is no clock; S_FALSE means wait
// for the start time. ScheduleSample uses m_pClock only in the second case.
HRESULT CBaseRenderer::GetSampleTimes(IMediaSample* sample, REFERENCE_TIME* start, REFERENCE_TIME* end)
{
    if (FAILED(sample->GetTime(start, end)))
        return S_OK;
    if (!m_pClock)
        return S_OK;
    return S_FALSE;
}

BOOL CBaseRenderer::ScheduleSample(IMediaSample* sample)
{
    REFERENCE_TIME start = 0;
    REFERENCE_TIME end = 0;
    const HRESULT hr = GetSampleTimes(sample, &start, &end);
    if (FAILED(hr))
        return FALSE;
    m_bScheduled = TRUE;
    if (hr == S_OK) {
        m_RenderEvent.Set();
        return TRUE;
    }
    // The clock adds the two times: with a run start of 50,000,000 and a sample start of
    // 10,000,000 it signals at 60,000,000, one second into the run in 100 ns units.
    const HRESULT advised = m_pClock->AdviseTime(
        m_tStart.m_time, start, reinterpret_cast<HEVENT>(static_cast<HANDLE>(m_RenderEvent)), &m_dwAdvise);
    if (FAILED(advised)) {
        m_dwAdvise = 0;
        // Without an advise nothing else would signal the event, so the sample is drawn at once
        // rather than never.
        m_RenderEvent.Set();
    }
    return TRUE;
}

void CBaseRenderer::CancelNotification()
{
    if (m_dwAdvise && m_pClock)
        m_pClock->Unadvise(m_dwAdvise);
    m_dwAdvise = 0;
    m_bScheduled = FALSE;
    m_RenderEvent.Reset();
}

// Returns S_OK when the held sample is due and S_FALSE when it must be dropped. Each wake-up
// rechecks the conditions under the lock: while paused it keeps waiting unscheduled, and once
// running it schedules the sample a single time. The lock is released during the wait so other
// threads can change the state.
HRESULT CBaseRenderer::WaitForRenderTime()
{
    const HANDLE events[2] = {m_RenderEvent, m_ThreadSignal};
    OnWaitStart();
    HRESULT result = S_OK;
    for (;;) {
        {
            CAutoLock sampleLock(&m_RendererLock);
            if (m_bAbort || m_State == State_Stopped || !m_pMediaSample || m_pInputPin->IsFlushing()) {
                result = S_FALSE;
                break;
            }
            if (m_State == State_Running && !m_bScheduled && !ScheduleSample(m_pMediaSample)) {
                result = S_FALSE;
                break;
            }
        }
        const DWORD woken = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        if (woken == WAIT_OBJECT_0) {
            CAutoLock sampleLock(&m_RendererLock);
            // A pause may have come between the clock's signal and here.
            if (m_State == State_Running)
                break;
        }
    }
    OnWaitEnd();
    return result;
}

void CBaseRenderer::WaitForReceiveToComplete()
{
    // The streaming thread has been woken; it leaves without taking the interface lock.
    while (m_bInReceive)
        Sleep(1);
}

HRESULT CBaseRenderer::Receive(IMediaSample* sample)
{
    if (!sample)
        return E_POINTER;
    {
        CAutoLock lock(&m_InterfaceLock);
        const HRESULT hr = m_pInputPin->ReceiveChecks(sample);
        if (hr != S_OK)
            return hr;
        CAutoLock sampleLock(&m_RendererLock);
        // One sample at a time: a second one, or one after the end of the stream or a stop, is
        // refused.
        if (m_pMediaSample || m_bEOS || m_bAbort)
            return VFW_E_WRONG_STATE;
        // Set while the interface lock is held, so Stop, which holds that lock, sees either no
        // Receive or one it has to wait for.
        m_bInReceive = TRUE;
        m_pMediaSample = sample;
        sample->AddRef();
        m_bScheduled = FALSE;
        if (m_State == State_Paused) {
            OnReceiveFirstSample(sample);
            // This sample is what a pending pause was waiting for; the call then blocks with it
            // until the filter runs.
            Ready();
        }
    }
    // Dropping a sample because of a stop or flush is no error for upstream, hence S_OK. The flag
    // is cleared last, as others wait on it.
    if (WaitForRenderTime() != S_OK) {
        ClearPendingSample();
        m_bInReceive = FALSE;
        return S_OK;
    }
    PrepareRender();
    {
        CAutoLock sampleLock(&m_RendererLock);
        // Checked again because the lock was free since the wait ended and the state may have
        // changed.
        if (m_State != State_Stopped && m_pMediaSample) {
            if (m_pPosition)
                m_pPosition->RegisterMediaTime(m_pMediaSample);
            Render(m_pMediaSample);
        }
        ClearPendingSample();
        // Follows the drawing and release of the sample, so an end of stream that arrived
        // meanwhile completes only after the last picture.
        SendEndOfStream();
        CancelNotification();
    }
    m_bInReceive = FALSE;
    return S_OK;
}

HRESULT CBaseRenderer::Render(IMediaSample* sample)
{
    if (!sample)
        return S_FALSE;
    OnRenderStart(sample);
    const HRESULT hr = DoRenderSample(sample);
    OnRenderEnd(sample);
    return hr;
}

HRESULT CBaseRenderer::EndOfStream()
{
    CAutoLock sampleLock(&m_RendererLock);
    if (m_State == State_Stopped)
        return S_OK;
    m_bEOS = TRUE;
    // A sample still waiting sends the completion once it is drawn.
    if (m_pMediaSample)
        return S_OK;
    Ready();
    return SendEndOfStream();
}

HRESULT CBaseRenderer::BeginFlush()
{
    // The held sample is about to go, so the pause is incomplete again until a new one arrives.
    if (m_State == State_Paused)
        NotReady();
    {
        CAutoLock sampleLock(&m_RendererLock);
        CancelNotification();
        m_ThreadSignal.Set();
    }
    // The waiting Receive leaves only if the pin already reports IsFlushing, so the pin must have
    // set its flag before this call.
    WaitForReceiveToComplete();
    ClearPendingSample();
    return S_OK;
}

HRESULT CBaseRenderer::EndFlush()
{
    CAutoLock sampleLock(&m_RendererLock);
    m_bEOS = FALSE;
    m_bEOSDelivered = FALSE;
    // The signal set by BeginFlush could otherwise wake the next sample's wait at once.
    m_ThreadSignal.Reset();
    if (m_pPosition)
        m_pPosition->ResetMediaTime();
    return S_OK;
}

HRESULT CBaseRenderer::BreakConnect()
{
    // Nothing of the old connection may remain: neither a clock advise nor a held sample.
    CancelNotification();
    ClearPendingSample();
    return S_OK;
}

HRESULT CBaseRenderer::Inactive()
{
    if (m_pPosition)
        m_pPosition->ResetMediaTime();
    return S_OK;
}
