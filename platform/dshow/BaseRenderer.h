#pragma once
// A filter with one input pin that renders each sample at its presentation
// time on the graph's reference clock.
//
// State: Pause from Stopped completes only when the first sample arrives
// (GetState answers VFW_S_STATE_INTERMEDIATE until then); that sample is held
// until Run, then drawn at its time. End of stream reaches the graph as
// EC_COMPLETE once the renderer runs and the last sample is drawn.
//
// Threads: Receive, EndOfStream and flushing come on the upstream streaming
// thread; state changes on the application's. m_InterfaceLock guards state,
// m_RendererLock the pending sample and streaming flags; DoRenderSample runs
// with m_RendererLock held.
#include "platform/dshow/BaseFilter.h"
#include "platform/dshow/MediaType.h"
#include "platform/dshow/PosPassThru.h"

class CRendererInputPin;

class CBaseRenderer : public CBaseFilter, public IAMFilterMiscFlags {
public:
    CBaseRenderer(REFCLSID classId, LPCTSTR name, LPUNKNOWN outer, HRESULT* result);
    ~CBaseRenderer() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** out) override;

    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME start) override;
    STDMETHODIMP GetState(DWORD timeoutMs, FILTER_STATE* state) override;
    STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override;
    STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override;

    // Overridables, in the order the base class declares them.
    virtual void OnReceiveFirstSample(IMediaSample*) {}
    virtual HRESULT OnStartStreaming() { return S_OK; }
    virtual HRESULT OnStopStreaming() { return S_OK; }
    virtual void OnWaitStart() {}
    virtual void OnWaitEnd() {}
    virtual void PrepareRender() {}
    virtual HRESULT DoRenderSample(IMediaSample* sample) = 0;
    virtual HRESULT CheckMediaType(const CMediaType* type) = 0;
    virtual void OnRenderStart(IMediaSample*) {}
    virtual void OnRenderEnd(IMediaSample*) {}
    virtual HRESULT SetMediaType(const CMediaType*) { return S_OK; }
    virtual HRESULT CompleteConnect(IPin*) { return S_OK; }
    virtual HRESULT BreakConnect();
    virtual HRESULT Active() { return S_OK; }
    virtual HRESULT Inactive();
    virtual HRESULT EndOfStream();
    virtual HRESULT BeginFlush();
    virtual HRESULT EndFlush();
    // S_OK: draw now; S_FALSE: wait for `*start`; a failure drops the sample.
    virtual HRESULT GetSampleTimes(IMediaSample* sample, REFERENCE_TIME* start, REFERENCE_TIME* end);
    virtual HRESULT Render(IMediaSample* sample);
    virtual HRESULT Receive(IMediaSample* sample);
    virtual HRESULT GetMediaPositionInterface(REFIID iid, void** out);

    BOOL IsEndOfStream() const { return m_bEOS; }
    BOOL IsStreaming() const { return m_bStreaming; }
    BOOL HaveCurrentSample();
    // The sample held while paused, with a reference added; null when none.
    virtual IMediaSample* GetCurrentSample();
    CCritSec* GetInterfaceLock() { return &m_InterfaceLock; }
    CCritSec* GetRendererLock() { return &m_RendererLock; }

protected:
    void Ready() { m_evComplete.Set(); }
    void NotReady() { m_evComplete.Reset(); }
    HRESULT CompleteStateChange(FILTER_STATE oldState);
    HRESULT StartStreaming();
    HRESULT StopStreaming();
    HRESULT SendEndOfStream();
    void ClearPendingSample();
    // Asks the clock to set m_RenderEvent at the sample's time; FALSE drops it.
    BOOL ScheduleSample(IMediaSample* sample);
    void CancelNotification();
    // Waits for the render event or a change of state; S_OK when the held
    // sample is to be drawn, S_FALSE when it is to be dropped.
    HRESULT WaitForRenderTime();
    void WaitForReceiveToComplete();

    CCritSec m_InterfaceLock;
    CCritSec m_RendererLock;
    CRendererInputPin* m_pInputPin = nullptr;
    CRendererPosPassThru* m_pPosition = nullptr;
    CAMEvent m_evComplete{EventReset::Manual};
    CAMEvent m_RenderEvent;
    CAMEvent m_ThreadSignal;
    IMediaSample* m_pMediaSample = nullptr;
    DWORD_PTR m_dwAdvise = 0;
    BOOL m_bScheduled = FALSE;
    BOOL m_bAbort = FALSE;
    BOOL m_bStreaming = FALSE;
    BOOL m_bEOS = FALSE;
    BOOL m_bEOSDelivered = FALSE;
    volatile BOOL m_bInReceive = FALSE;
};
