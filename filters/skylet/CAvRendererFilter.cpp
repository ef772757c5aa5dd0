// Before the DirectShow headers, whose windowsx.h macros clash with its names.
#include "remote/display/CAvDispWin.h"

#include "filters/skylet/CAvRendererFilter.h"

#include "filters/skylet/SkyletIds.h"
#include "platform/dshow/RendererInputPin.h"

namespace morvu {

CAvRendererFilter::CAvRendererFilter(LPUNKNOWN outer, HRESULT* result)
    : CBaseRenderer(skylet::kFilterClassId, nullptr, outer, result)
{}

CAvRendererFilter::~CAvRendererFilter() = default;

// A throwing constructor ends as a null filter and E_OUTOFMEMORY, so no C++ exception crosses into
// the COM caller.
CUnknown* WINAPI CAvRendererFilter::CreateInstance(LPUNKNOWN outer, HRESULT* result)
{
    CAvRendererFilter* filter = nullptr;
    try {
        filter = new CAvRendererFilter(outer, result);
    } catch (...) {
        // The data stream and the reader allocate in their constructors.
        filter = nullptr;
    }
    if (!filter && result)
        *result = E_OUTOFMEMORY;
    return filter;
}

STDMETHODIMP CAvRendererFilter::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == skylet::IID_IAvRendererControl)
        return GetInterface(static_cast<IAvRendererControl*>(this), out);
    return CBaseRenderer::NonDelegatingQueryInterface(iid, out);
}

STDMETHODIMP CAvRendererFilter::Stop()
{
    m_dispatcher.Stream().Close();
    return CBaseRenderer::Stop();
}

// Looks at the major type alone; subtype and format block play no part in the answer.
HRESULT CAvRendererFilter::CheckMediaType(const CMediaType* type)
{
    if (!type)
        return E_POINTER;
    return *type->Type() == skylet::kScreenMajorType ? S_OK : E_INVALIDARG;
}

// Keeps the sample as the pending one while it waits for its render time with no lock held, then
// takes the locks again to dispatch it. State and pending sample must be read afresh after the
// wait, because another thread can change both in the meantime.
HRESULT CAvRendererFilter::Receive(IMediaSample* sample)
{
    if (!sample)
        return E_POINTER;
    const bool preroll = sample->IsPreroll() == S_OK;
    bool firstWhilePaused = false;
    {
        CAutoLock lock(&m_InterfaceLock);
        const HRESULT checked = m_pInputPin->ReceiveChecks(sample);
        // A rejected sample is skipped with S_OK, so the upstream filter sees success; any other
        // result but S_OK goes back unchanged.
        if (checked == VFW_E_SAMPLE_REJECTED)
            return S_OK;
        if (checked != S_OK)
            return checked;
        CAutoLock sampleLock(&m_RendererLock);
        // One sample at a time: a second one, or one that comes after end of stream or during an
        // abort, is refused.
        if (m_pMediaSample || m_bEOS || m_bAbort)
            return VFW_E_WRONG_STATE;
        m_bInReceive = TRUE;
        m_pMediaSample = sample;
        // This reference keeps the sample alive through the unlocked wait.
        sample->AddRef();
        m_bScheduled = FALSE;
        firstWhilePaused = m_State == State_Paused && !preroll;
    }
    // Preroll samples are rendered at once, whatever their times, and never
    // count as the sample shown while paused.
    if (firstWhilePaused)
        OnReceiveFirstSample(sample);
    if (m_State == State_Paused)
        Ready();
    // Anything but S_OK from the wait drops the sample undispatched, yet upstream still gets S_OK.
    if (!preroll && WaitForRenderTime() != S_OK) {
        ClearPendingSample();
        m_bInReceive = FALSE;
        return S_OK;
    }
    PrepareRender();
    // Stop holds the interface lock while it waits for Receive to leave.
    m_bInReceive = FALSE;
    SinkCall call;
    {
        // Same lock order as above, interface lock before renderer lock; the reverse order could
        // deadlock.
        CAutoLock lock(&m_InterfaceLock);
        if (m_State != State_Stopped) {
            CAutoLock sampleLock(&m_RendererLock);
            if (m_pMediaSample) {
                if (m_pPosition)
                    m_pPosition->RegisterMediaTime(m_pMediaSample);
                DispatchSample(m_pMediaSample, call);
            }
            ClearPendingSample();
            SendEndOfStream();
            CancelNotification();
        }
    }
    CallSink(call);
    return S_OK;
}

void CAvRendererFilter::OnReceiveFirstSample(IMediaSample*)
{
    if (IAvDataSink* sink = m_dataSink.load())
        sink->OnSampleRendered();
}

HRESULT CAvRendererFilter::Render(IMediaSample* sample)
{
    if (!sample)
        return E_FAIL;
    SinkCall call;
    const HRESULT hr = DispatchSample(sample, call);
    CallSink(call);
    return hr;
}

// Only a missing buffer or a negative length gives S_FALSE. A sample the dispatcher drops still
// returns S_OK, with no sink call pending.
HRESULT CAvRendererFilter::DispatchSample(IMediaSample* sample, SinkCall& call)
{
    BYTE* data = nullptr;
    if (FAILED(sample->GetPointer(&data)) || !data)
        return S_FALSE;
    const LONG length = sample->GetActualDataLength();
    if (length < 0)
        return S_FALSE;
    call.preroll = sample->IsPreroll() == S_OK;
    call.route = m_dispatcher.Dispatch(data, static_cast<std::size_t>(length), call.preroll);
    // The sink is called after Receive has cleared its pending sample, so the call needs a
    // reference of its own. Screen chunks need none: PushChunk copies their bytes before Dispatch
    // returns.
    if (call.route == SampleRoute::BoardEvents || call.route == SampleRoute::KeepAlive) {
        call.sample = sample;
        sample->AddRef();
    }
    return S_OK;
}

// A pending sample is either board events or a keep-alive, so the else branch needs no test of the
// route. The reference is released even when no sink is registered.
void CAvRendererFilter::CallSink(SinkCall& call)
{
    if (!call.sample)
        return;
    if (call.route == SampleRoute::BoardEvents) {
        if (IAvDataSink* sink = m_dataSink.load()) {
            BYTE* data = nullptr;
            call.sample->GetPointer(&data);
            sink->OnData(data, call.sample->GetActualDataLength(), call.preroll);
        }
    } else if (IAvDataSink* sink = m_controlSink.load()) {
        sink->OnControl(call.preroll);
    }
    call.sample->Release();
    call.sample = nullptr;
}

// Ends the reader and leaves the sequence check waiting, so after a new start chunks are dropped
// until one with sequence 0 arrives.
HRESULT CAvRendererFilter::Inactive()
{
    m_dispatcher.Stop();
    return CBaseRenderer::Inactive();
}

STDMETHODIMP CAvRendererFilter::SetDisplay(LONG_PTR displayWindow)
{
    // The integer must hold a CAvDispWin pointer: the cast to IAvDisplay may adjust the address,
    // so passing an IAvDisplay pointer here could go wrong.
    auto* window = reinterpret_cast<CAvDispWin*>(displayWindow);
    m_dispatcher.SetDisplay(window ? static_cast<IAvDisplay*>(window) : nullptr);
    return S_OK;
}

STDMETHODIMP CAvRendererFilter::SetDataSink(LONG_PTR sink)
{
    m_dataSink = reinterpret_cast<IAvDataSink*>(sink);
    return S_OK;
}

// Registers one object for both roles. SetDataSink leaves the control sink as it was, so
// keep-alives go on to the one set here.
STDMETHODIMP CAvRendererFilter::SetDataAndControlSink(LONG_PTR sink)
{
    m_dataSink = reinterpret_cast<IAvDataSink*>(sink);
    m_controlSink = reinterpret_cast<IAvDataSink*>(sink);
    return S_OK;
}

}  // namespace morvu
