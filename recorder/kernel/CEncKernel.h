#pragma once
// Turns a description of a recording (capture sources, a Windows Media
// profile, an output file, the screen-capture server's address) into a
// running recording: the Windows Media writer, the DirectShow capture graph
// ending in the kernel's encoder filters, the screen session whose bytes
// and the board events go through the screen-stream writer, and a
// one-second keep-alive timer.
//
// Threads and locks:
// - Configuration and state operations run on the user-interface thread
//   and hold the kernel's (non-recursive) lock. None pumps messages while
//   holding it: StartPreview lets it go before it waits for the graph.
// - SetVideoSize, FlushScreenStream, WriteDataSample and IsScreenConnected
//   take no kernel lock; MakeKeyPoint takes the screen writer's lock.
// - StartPreview and ResumeScreen open the screen connection on the
//   kernel's connect thread and return at once; the recording meanwhile
//   holds board events and keep-alives. SuspendScreen, Stop, StopPreview,
//   Close and the destructor end a connect under way and join it.
// - The session's update thread reports its end through OnScreenError,
//   the timer thread writes keep-alives and DirectShow's streaming threads
//   feed the encoder filters; none takes the kernel's lock. The current
//   screen connection is shared with the update thread under a small lock
//   of its own.
//
// Calling order: SetScreenSuspended, SetSourceGroupList, CheckSources,
// SetServer, SetColorMode, SetUpdateInterval, SetProfile, SetOutputFile,
// SetDisplay, SetVideoSize, EnablePreview, PrepareEncode,
// BuildWriterAndGraph, StartPreview; Start; any number of Pause/Resume,
// MakeKeyPoint, FlushScreenStream, WriteDataSample, ResumeScreen,
// SuspendScreen; SetDisplay(nullptr) and Stop. A kernel records once.
// Failures are the CEncException family; the screen client's come from
// ThrowScreenFailure.
// Winsock first: the kernel's screen connection needs it before windows.h.
#include <winsock2.h>
#include <windows.h>
#define NO_DSHOW_STRSAFE
#include <dshow.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "recorder/screen/IDataSampleTarget.h"

namespace morvu {

class CEncProfile;
class CEncSourceGroupList;
class IAvDisplay;

class CEncKernel {
public:
    static constexpr std::uint32_t kDefaultUpdateIntervalMs = 15000;
    static constexpr std::uint32_t kKeepAliveIntervalMs = 1000;
    static constexpr std::uint32_t kMinScreenBitsPerSecond = 1000;
    static constexpr DWORD kGraphStopWaitMs = 3000;
    static constexpr DWORD kGraphStateStepMs = 100;
    // The longest the kernel waits for the graph to change state.
    static constexpr DWORD kGraphStateWaitMs = 5000;
    // How often the graph's clock is woken while it is let go.
    static constexpr DWORD kClockWakeMs = 20;
    // The profile file's header attribute that replay requires.
    static constexpr DWORD kRecordingVersion = 11;
    // How often a cancelled screen connect is closed again until it ends.
    static constexpr DWORD kConnectCancelStepMs = 20;

    CEncKernel();
    ~CEncKernel();
    CEncKernel(const CEncKernel&) = delete;
    CEncKernel& operator=(const CEncKernel&) = delete;

    void SetScreenSuspended(bool suspended);
    void SetSourceGroupList(const CEncSourceGroupList& sources);
    // Creates the audio and video capture filters once and lets them go.
    void CheckSources();
    // An empty address is this session's own screen server.
    void SetServer(const char* address, const char* password);
    void SetColorMode(std::int32_t mode);
    void SetUpdateInterval(std::uint32_t intervalMs);
    void SetProfile(const CEncProfile& profile);
    // False when the file cannot be opened for writing.
    bool SetOutputFile(const std::wstring& path);
    void SetDisplay(IAvDisplay* display);
    void SetVideoSize(int width, int height);
    void EnablePreview(bool enabled);
    // Records silence in place of the captured sound; before BuildWriterAndGraph.
    void SetAudioSilent(bool silent);
    void PrepareEncode();
    void BuildWriterAndGraph();
    void StartPreview();
    void Start();
    void Pause();
    void Resume();
    // Ends the recording. Throws SystemException when the file could not
    // be finished (everything is released first).
    void Stop();

    // The recording's time so far on its reference clock, the time every
    // stream is stamped with (standing still while paused); 0 before Start.
    std::uint32_t ElapsedMs() const;

    void MakeKeyPoint();
    void FlushScreenStream();
    void WriteDataSample(const std::uint8_t* payload, std::size_t sizeBytes, DataSampleKey key);
    void GetVideoWindow(IVideoWindow** window);
    bool IsScreenConnected() const;
    // The screen connection is being opened on the connect thread.
    bool IsScreenConnecting() const;
    // Where a screen connection that failed on the connect thread is told:
    // `message` is posted (with no arguments) to `window` while that window
    // exists; ThrowScreenFailure then throws the failure, once. Nothing is
    // told for a connect that Stop or SuspendScreen ended.
    void SetScreenFailureNotice(HWND window, UINT message);
    void ThrowScreenFailure();
    void ResumeScreen();
    void SuspendScreen();

    void StopPreview();
    // Queues a marker at the clock's time, written into the file at Stop.
    void AddMarker(const std::wstring& name);
    void Close();

    struct InternalData;

private:
    std::shared_ptr<InternalData> m_data;
};

}  // namespace morvu
