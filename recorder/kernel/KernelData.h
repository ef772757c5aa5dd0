#pragma once
// What a CEncKernel holds; shared by the kernel's operations
// (CEncKernel.cpp) and its writer and graph building (CEncKernelGraph.cpp).
#include <winsock2.h>
#include <windows.h>
#define NO_DSHOW_STRSAFE
#include <dshow.h>
#include <wmsdkidl.h>

#include <cstdint>
#include <atomic>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/ui/ComPtr.h"
#include "platform/wmf/com/WmfApi.h"
#include "recorder/EncDeviceEnum.h"
#include "recorder/filters/CEncAudioFilter.h"
#include "recorder/filters/CEncVideoFilter.h"
#include "recorder/kernel/CEncKernel.h"
#include "recorder/kernel/CEncTimer.h"
#include "recorder/profile/CEncProfile.h"
#include "recorder/screen/CEncRefClock.h"
#include "recorder/screen/CVncSampleWriter.h"
#include "recorder/screen/WmScreenSampleSink.h"
#include "recorder/source/CEncSourceGroupList.h"
#include "remote/display/MemoryFrameDisplay.h"
#include "remote/rfb/CRfbConnection.h"
#include "remote/rfb/CRfbSession.h"

namespace morvu {

using tamo::ui::ComPtr;

struct CEncKernel::InternalData {
    struct Marker {
        std::wstring name;
        std::uint64_t time100ns;
    };

    ~InternalData();

    // Capture filters named by the sources (see CEncKernelGraph.cpp).
    ComPtr<IBaseFilter> CreateAudioCapture() const;
    ComPtr<IBaseFilter> CreateVideoCapture();
    void BuildWriterAndGraph();
    void ReadProfileStreams();
    void CreateWriter();
    void CreateEncoders();
    void ConnectWithoutPreview();
    void ConnectWithPreview();
    void ReleaseGraph();
    void ReleaseClock();

    // Opens the screen connection on the connect thread; kernel lock held.
    void StartConnecting();
    // Ends a connect under way (closing its connection) and joins it;
    // kernel lock held, on the user-interface thread.
    void CancelConnecting();
    bool IsConnecting() const;
    // This session's own screen server, with its failures in the program's words.
    static void ConnectToOwnServer(CRfbConnection& created, const std::string& password,
                                   const CRfbConnParams& params);
    void OnScreenError();
    RefPtr<CRfbConnection> Connection() const;
    void DropConnection();
    // Without the kernel's lock: takes the screen writer's.
    void MakeKeyPoint();
    void DeleteScreenWriter();
    void WriteMarkers();

    bool screenSuspended = false;
    bool encoding = false;
    CEncSourceGroupList sources;
    CEncProfile profile;
    std::string serverAddress;
    std::string serverPassword;
    std::int32_t colourMode = 0;
    CEncRefClock clock;
    ComPtr<IWMWriter> writer;

    // Taken by the configuration and state operations; never held while
    // messages are dispatched.
    std::mutex lock;

    std::unique_ptr<CRfbSession> session;
    std::unique_ptr<WmScreenSampleSink> screenSink;  // outlives sampleWriter
    std::unique_ptr<CVncSampleWriter> sampleWriter;
    IAvDisplay* display = nullptr;
    // What the screen reader draws into while no display is given: the
    // reader needs one, and the recording must not depend on a window.
    MemoryFrameDisplay offscreenDisplay;
    IAvDisplay* SessionDisplay() { return display ? display : &offscreenDisplay; }

    // The update thread drops the connection when it ends on an error, so
    // it is only touched under its own lock. So are the connection being
    // opened and what a failed connect left to report.
    mutable std::mutex connectionLock;
    RefPtr<CRfbConnection> connection;
    RefPtr<CRfbConnection> connecting;
    std::exception_ptr connectFailure;

    // The screen server may take its time to answer (or never do): the
    // connect runs on a thread of its own, never the window's.
    std::thread connectThread;
    std::atomic<bool> connectEnded{true};
    // Serialises the session's use by the connect thread (its start), the
    // user-interface thread (display, refresh, key points) and the screen
    // writer's full-update requests; also guards connectCancelled. Taken
    // before the screen writer's lock, again by a full-update request on the
    // same thread; never held while a thread is joined.
    std::recursive_mutex sessionLock;
    bool connectCancelled = false;
    HWND failureWindow = nullptr;
    UINT failureMessage = 0;

    std::uint32_t updateIntervalMs = CEncKernel::kDefaultUpdateIntervalMs;
    std::uint32_t screenBitsPerSecond = 256000;
    std::uint32_t screenWindowMs = 10000;
    bool hasVideo = true;
    int videoWidth = 0;
    int videoHeight = 0;
    int audioStream = -1;
    int videoStream = -1;
    int screenStream = -1;

    ComPtr<IBaseFilter> audioCapture;
    ComPtr<IBaseFilter> videoCapture;
    ComPtr<IBaseFilter> audioEncoder;
    ComPtr<IBaseFilter> videoEncoder;
    CEncBaseFilter* audioEncoderFilter = nullptr;  // kept alive by audioEncoder
    CEncBaseFilter* videoEncoderFilter = nullptr;  // kept alive by videoEncoder

    bool previewEnabled = false;
    bool audioSilent = false;
    // The preview renderer comes with the camera preview window; until one
    // is given the camera goes straight to its encoder.
    ComPtr<IBaseFilter> previewRenderer;
    ComPtr<IBaseFilter> smartTee;
    ComPtr<IGraphBuilder> graph;
    ComPtr<IMediaFilter> mediaFilter;
    ComPtr<IMediaControl> mediaControl;
    ComPtr<IMediaEvent> mediaEvent;
    // Held so that its last release happens here, with the clock awake
    // (see ReleaseGraph).
    ComPtr<IReferenceClock> graphClock;
    ComPtr<IWMWriterFileSink> fileSink;

    std::wstring outputFile;
    std::deque<Marker> markers;
    CEncTimer timer;
};

}  // namespace morvu
