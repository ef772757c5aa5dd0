#pragma once
// The main dialog's recording, camera and replay commands: Record (in two
// steps, the second on kMsgRecordStarted), pause and resume, Stop, the
// clock, the camera view, and the mode changes that a running recording
// follows. The dialog owns one, forwards the commands and messages named
// here, and shows nothing itself: failures go to the error box over the
// current canvas.
//
// User-interface thread only.
// Winsock first: the recorder's screen connection needs it before windows.h.
#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <memory>

#include "app/recording/IRecordingHost.h"
#include "recorder/controller/CRecorder.h"
#include "recorder/preview/CCameraPreview.h"
#include "recorder/preview/CVideoPreviewWnd.h"
#include "recorder/volume/CWinMixerApi.h"
#include "remote/net/EWSocketStub.h"

class CAppSettings;

class CRecordingCommands {
public:
    static constexpr UINT kMsgRecordStarted = 0x8101;
    // Posted by the recorder's connect thread when the screen could not be
    // reached; carries nothing.
    static constexpr UINT kMsgScreenFailed = 0x8102;
    static constexpr UINT_PTR kClockTimerId = 1001;
    static constexpr UINT kClockIntervalMs = 200;
    static constexpr DWORD kStartWaitMs = 2000;
    static constexpr COLORREF kClockRunning = RGB(255, 0, 0);
    static constexpr COLORREF kClockIdle = RGB(0, 0, 0);

    CRecordingCommands(IRecordingHost& host, CAppSettings& settings);
    ~CRecordingCommands();
    CRecordingCommands(const CRecordingCommands&) = delete;
    CRecordingCommands& operator=(const CRecordingCommands&) = delete;

    // The video preview window, created owned by `owner`.
    void Create(HWND owner);

    void OnRecord();
    void OnRecordStarted();
    // The running recording's screen connection failed: the box says why;
    // the recording goes on with the board and the sound.
    void OnScreenFailed();
    void OnPauseRecording();
    void OnStopRecording();
    // Entering screen-capture mode pauses a running recording.
    void OnCaptureScreenMode();
    void OnCameraPreview();
    // Replay from the file dialog; the command line's replay drops the
    // camera preview first with DropCameraPreview.
    void OnReplay();
    void DropCameraPreview();
    void OnTimer(UINT_PTR timerId);
    // The mode commands: Board mode closes the screen connection of a running
    // recording, Window mode opens one.
    void OnBoardMode();
    void OnWindowMode();

    bool IsRecording() const { return m_recording; }
    bool IsPaused() const { return m_recorder.IsPaused(); }
    bool IsCameraShown() const { return m_cameraShown; }
    // The running recording records the camera.
    bool IsCameraRecording() const { return m_recording && m_cameraRecording; }
    morvu::CRecorder& Recorder() { return m_recorder; }
    morvu::CVideoPreviewWnd& VideoWindow() { return m_videoWindow; }

private:
    morvu::RecordingSetup MakeSetup();
    void ShowFailure();
    void EnableDialog(bool enabled);
    void PumpFor(DWORD ms);
    // Waits, keeping the window answering, while our screen server starts.
    void WaitForScreenServerStart();

    IRecordingHost& m_host;
    CAppSettings& m_settings;
    // Winsock for the screen connection, started with the first recording.
    std::unique_ptr<EWSocketStub> m_sockets;
    morvu::CWinMixerApi m_mixer;
    morvu::CRecorder m_recorder;
    morvu::CVideoPreviewWnd m_videoWindow;
    std::unique_ptr<morvu::CCameraPreview> m_cameraPreview;
    bool m_recording = false;
    // Set while our kMsgRecordStarted is on its way: only that one begins
    // the writing, not one another process posts.
    bool m_startPosted = false;
    // The screen's failure came while Record was still starting the recorder.
    bool m_screenFailureWaits = false;
    bool m_cameraRecording = false;
    bool m_cameraShown = false;
    bool m_cameraWanted = false;  // show the camera again when Board mode returns
    bool m_clockRunning = false;
};
