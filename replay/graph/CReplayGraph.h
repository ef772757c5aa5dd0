#pragma once
// The DirectShow graph that plays one recording for the replay dialog: the
// ASF reader (by class id, driven through its control interface), the
// YUV-to-RGB filter added by name for the camera stream, and whatever the
// graph manager renders the reader's pins with; the screen pin goes to the
// remote-screen renderer by its merit, found again by its control interface.
//
// Threads: OnStatus comes from a Windows Media reader thread and only calls
// the bound handler; everything else runs on the user-interface thread.
// The renderer keeps plain pointers into the replay canvas, so the graph
// must be destroyed before the canvas.
#include <windows.h>
#define NO_DSHOW_STRSAFE
#include <dshow.h>
#include <wmsdkidl.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "filters/skylet/IAvRendererControl.h"
#include "filters/streamreader/IStreamReaderControl.h"
#include "platform/ui/ComPtr.h"

namespace morvu {

class CReplayGraph : public IWMStatusCallback {
public:
    using StatusHandler = std::function<void(WMT_STATUS)>;

    static constexpr DWORD kRequiredVersion = 11;
    static constexpr int kFullVolume = 100;

    CReplayGraph() = default;
    virtual ~CReplayGraph();
    CReplayGraph(const CReplayGraph&) = delete;
    CReplayGraph& operator=(const CReplayGraph&) = delete;

    // Called on a reader thread, under a lock that the destructor takes to
    // empty it, so no call runs into a dialog that is going away.
    void SetStatusHandler(StatusHandler handler);

    // Throws CApException: 26000 without a usable reader filter, 26016 when
    // the file cannot be opened, 26022 when its "Version" is not ours. A graph
    // that cannot be built leaves the object empty (the next position query
    // reports 26015).
    void Open(const std::wstring& path);
    void Run();
    void Pause();
    std::int64_t GetCurrentPosition();
    std::int64_t GetEarliest();
    std::int64_t GetLatest();
    void SetPosition(std::int64_t time100ns);
    // 5 for media time; 0 without seeking or for a format not listed.
    int GetTimeFormatIndex();
    bool HasVideo() const { return m_hasVideo; }
    bool IsBuilt() const { return m_graph && m_control && m_seeking; }
    // With a reference added for the caller; null when absent.
    void GetVideoWindow(IVideoWindow** video);
    void GetRendererControl(IAvRendererControl** control);

    // IWMStatusCallback: the object's lifetime is its owner's, so the counts
    // are not kept.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE OnStatus(WMT_STATUS status, HRESULT result, WMT_ATTR_DATATYPE type, BYTE* value,
                                       void* context) override;

private:
    void CreateReader(const std::wstring& path);
    void CheckVersion();
    void BuildGraph();
    void AddColorConverter();
    void AddVideoRenderer();
    void RemoveIfUnconnected(IBaseFilter* filter);
    void RenderReaderPins(IBaseFilter* filter);
    void QueryControls();
    HRESULT FindFilterInterface(REFIID iid, void** out);
    void RemoveDownstream(IBaseFilter* filter);
    void ReleaseAll();
    IStreamReaderControl* ReaderControl() const;
    void RequireSeeking() const;
    bool GetAvailable(LONGLONG& earliest, LONGLONG& latest);

    std::mutex m_handlerLock;
    StatusHandler m_statusHandler;
    tamo::ui::ComPtr<IGraphBuilder> m_graph;
    tamo::ui::ComPtr<IBaseFilter> m_reader;
    tamo::ui::ComPtr<IBaseFilter> m_videoRenderer;
    tamo::ui::ComPtr<IMediaControl> m_control;
    tamo::ui::ComPtr<IMediaSeeking> m_seeking;
    tamo::ui::ComPtr<IVideoWindow> m_videoWindow;
    tamo::ui::ComPtr<IBasicVideo> m_basicVideo;
    tamo::ui::ComPtr<IBasicAudio> m_audio;
    tamo::ui::ComPtr<IAvRendererControl> m_rendererControl;
    int m_volume = kFullVolume;
    bool m_hasVideo = false;
};

}  // namespace morvu
