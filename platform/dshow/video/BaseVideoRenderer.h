#pragma once
// The base renderer for video: counts the frames it draws and reports them
// through IQualProp, and reacts to a change of the display's format by
// asking the graph to reconnect it.
#include "platform/dshow/BaseRenderer.h"

class CBaseVideoRenderer : public CBaseRenderer, public IQualProp {
public:
    CBaseVideoRenderer(REFCLSID classId, LPCTSTR name, LPUNKNOWN outer, HRESULT* result);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** out) override;

    // Derived classes that override these call them too, or the counts stop.
    void OnRenderStart(IMediaSample* sample) override;
    void OnRenderEnd(IMediaSample* sample) override;
    HRESULT OnStartStreaming() override;

    // The display's format changed: the graph renegotiates the connection.
    virtual HRESULT OnDisplayChange();

    // IQualProp
    STDMETHODIMP get_FramesDroppedInRenderer(int* frames) override;
    STDMETHODIMP get_FramesDrawn(int* frames) override;
    STDMETHODIMP get_AvgFrameRate(int* hundredthsPerSecond) override;
    STDMETHODIMP get_Jitter(int* jitterMs) override;
    STDMETHODIMP get_AvgSyncOffset(int* offsetMs) override;
    STDMETHODIMP get_DevSyncOffset(int* deviationMs) override;

protected:
    CCritSec m_StatsLock;
    int m_cFramesDrawn = 0;
    int m_cFramesDropped = 0;
    // Tick count at the start of streaming and at the last drawn frame.
    DWORD m_StreamingStartMs = 0;
    DWORD m_LastDrawMs = 0;
};
