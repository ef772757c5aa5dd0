#pragma once
// The remote-screen renderer filter: renders a recording's screen stream
// during replay. Screen chunks go, after the sequence check, through the data
// stream to an update reader that draws into the replay's display; board
// events go to the data sink, keep-alives to the control sink.
//
// Threads and locks: Receive runs on the streaming thread and dispatches
// under the interface lock and then the renderer lock; the sinks are called
// after both are released. State changes come on the application's thread.
// The control methods store plain pointers; the replay calls them before it
// runs the graph.
#include <atomic>

#include "filters/skylet/IAvDataSink.h"
#include "filters/skylet/IAvRendererControl.h"
#include "filters/skylet/ScreenSampleDispatcher.h"
#include "platform/dshow/BaseRenderer.h"

namespace morvu {

class CAvRendererFilter : public CBaseRenderer, public IAvRendererControl {
public:
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* result);
    ~CAvRendererFilter() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** out) override;

    // Closes the data stream before taking the interface lock: a push
    // waiting for the reader to free a buffer then gives up at once.
    STDMETHODIMP Stop() override;
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT Receive(IMediaSample* sample) override;
    void OnReceiveFirstSample(IMediaSample* sample) override;
    // Dispatches and calls the sink at once: for callers outside Receive.
    HRESULT Render(IMediaSample* sample) override;
    HRESULT DoRenderSample(IMediaSample*) override { return S_OK; }
    HRESULT Inactive() override;

    // IAvRendererControl
    STDMETHODIMP Reserved1(LONG_PTR) override { return S_OK; }
    STDMETHODIMP Reserved2(LONG_PTR) override { return S_OK; }
    STDMETHODIMP SetDisplay(LONG_PTR displayWindow) override;
    STDMETHODIMP SetDataSink(LONG_PTR sink) override;
    STDMETHODIMP SetDataAndControlSink(LONG_PTR sink) override;

    // For tests: the dispatch state and the reader's session.
    ScreenSampleDispatcher& Dispatcher() { return m_dispatcher; }

private:
    CAvRendererFilter(LPUNKNOWN outer, HRESULT* result);

    // A sink call decided under the locks and made after them.
    struct SinkCall {
        SampleRoute route = SampleRoute::Dropped;
        IMediaSample* sample = nullptr;  // referenced while the call is pending
        bool preroll = false;
    };
    // S_FALSE for a sample without a buffer.
    HRESULT DispatchSample(IMediaSample* sample, SinkCall& call);
    void CallSink(SinkCall& call);

    ScreenSampleDispatcher m_dispatcher;
    std::atomic<IAvDataSink*> m_dataSink{nullptr};
    std::atomic<IAvDataSink*> m_controlSink{nullptr};
};

}  // namespace morvu
