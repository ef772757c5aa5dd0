/*
 * Turns the main dialog's commands into calls on the recorder, the camera preview and the video
 * window. OnRecord starts the recorder and posts kMsgRecordStarted, OnRecordStarted answers by
 * beginning the encoding, and OnStopRecording ends the recording. m_recording decides which
 * commands apply; m_cameraShown, m_cameraRecording and m_cameraWanted keep the visible, the
 * recorded and the to-be-restored camera apart. The waits dispatch messages, so other handlers can
 * run in the middle of OnRecord. A command that catches a failure reports it through ShowFailure.
 */
#include "app/recording/CRecordingCommands.h"

// The window classes before DirectShow's windowsx.h macros.
#include "app/recording/CRecordNoticeDlg.h"

#include <commdlg.h>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#define NO_DSHOW_STRSAFE
#include <dshow.h>

#include "app/recording/RecordingClock.h"
#include "recorder/controller/RecordingFailure.h"
#include "app/settings/AppSettings.h"
#include "remote/server/ScreenServerLauncher.h"
#include "uikit/system/SystemUtils.h"
#include "uikit/ui/CErrorDlg.h"
#include "uikit/ui/CMainWindowsDisabler.h"
#include "board/stream/ApErrorCodes.h"
#include "platform/ui/AppModule.h"
#include "platform/ui/ComPtr.h"

using morvu::CameraUse;
using morvu::ScreenCapture;
using morvu::SoundSwitch;

namespace {

// Holds the wait cursor and keeps the dialog and the preview bar disabled
// while a command runs.
class BusyScope {
public:
    // SetCursor returns the cursor it replaces, which the destructor puts back.
    explicit BusyScope(IRecordingHost& host)
        : m_host(host), m_cursor(SetCursor(LoadCursorW(nullptr, IDC_WAIT)))
    {
        Enable(false);
    }
    // Runs on early returns and after exceptions too, so no path out of a command leaves the
    // windows disabled.
    ~BusyScope()
    {
        Enable(true);
        SetCursor(m_cursor);
    }

private:
    void Enable(bool enabled)
    {
        if (HWND dialog = m_host.DialogWindow())
            EnableWindow(dialog, enabled);
        if (HWND bar = m_host.PreviewBarWindow())
            EnableWindow(bar, enabled);
    }

    IRecordingHost& m_host;
    HCURSOR m_cursor;
};

// Returns as soon as the queue is empty. The dispatched messages can lead back into this class,
// for instance to OnTimer or OnScreenFailed.
void PumpWaiting()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// The recording's folder is made when it is missing (a fresh profile has
// none yet): the writer only creates the file.
void MakeFolderFor(const std::wstring& file)
{
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    std::error_code error;
    if (folder.empty() || std::filesystem::is_directory(folder, error))
        return;
    std::filesystem::create_directories(folder, error);
    // Whether the folder exists now is what counts, not `error`: another process may have made it
    // in the meantime.
    if (std::filesystem::is_directory(folder, error))
        return;
    char name[MAX_PATH * 2] = {};
    // The last byte is withheld from the conversion, so the zero-filled buffer stays terminated
    // even when the path does not fit.
    WideCharToMultiByte(CP_ACP, 0, folder.c_str(), -1, name, static_cast<int>(sizeof name) - 1, nullptr,
                        nullptr);
    throw CApException(kErrFolderNotCreated, std::string("Cannot create the folder \"") + name + "\".");
}

}  // namespace

// The recorder is given m_mixer, which is declared before it and so is constructed earlier and
// destroyed later.
CRecordingCommands::CRecordingCommands(IRecordingHost& host, CAppSettings& settings)
    : m_host(host), m_settings(settings), m_recorder(m_mixer)
{}

CRecordingCommands::~CRecordingCommands()
{
    // The window lets go of the preview's video before the preview itself is destroyed.
    m_videoWindow.SetVideoWindow(nullptr);
    m_cameraPreview.reset();
}

void CRecordingCommands::Create(HWND owner)
{
    m_videoWindow.Create(owner);
}

morvu::RecordingSetup CRecordingCommands::MakeSetup()
{
    if (!m_sockets)
        m_sockets = std::make_unique<EWSocketStub>();
    morvu::RecordingSetup setup;
    setup.audioDevice = m_settings.m_audioDevice;
    setup.videoDevice = m_settings.m_videoDevice;
    setup.programFolder = m_settings.m_programFolder;
    setup.videoWidth = m_settings.m_videoWidth;
    setup.videoHeight = m_settings.m_videoHeight;
    setup.serverPassword = m_settings.ScreenServerPassword();
    // Without an audio device no file name is taken and no folder made; outputFile stays empty.
    if (!setup.audioDevice.empty()) {
        setup.outputFile = m_settings.NextRecordingFileName();
        MakeFolderFor(setup.outputFile);
    }
    return setup;
}

// To be called from a catch block only: the exception being handled is its input.
void CRecordingCommands::ShowFailure()
{
    const CApException failure = ToApException(std::current_exception());
    DebugPrint("Recording command failed: %d %s\n", static_cast<int>(failure.code), failure.message.c_str());
    // A code without a text of its own (a screen connection's, a profile's)
    // would leave the box blank: it says "system internal error" and keeps
    // the failure in its details.
    UINT shown = static_cast<UINT>(failure.code);
    if (tamo::ui::Module().LoadString(shown).empty())
        shown = kErrSystemInternal;
    CErrorDlg(shown, failure.message.c_str()).DoModal(m_host.CanvasWindow());
}

void CRecordingCommands::PumpFor(DWORD ms)
{
    // Waits for messages rather than spinning, so the start costs no CPU.
    const DWORD start = GetTickCount();
    for (;;) {
        PumpWaiting();
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to
        // 0x00000100 it gives 0x200, 512 ms.
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= ms)
            return;
        // Wakes only for messages that arrive after the queue was last looked at, hence
        // PumpWaiting first. The test above keeps ms - elapsed from going below zero.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - elapsed, QS_ALLINPUT);
    }
}

void CRecordingCommands::WaitForScreenServerStart()
{
    // The program starts its screen server in the background after the
    // window shows: a recording begun meanwhile would be refused at once.
    // The start ends by itself within its bound; a server that never came
    // fails the connect below with its usual message.
    const HANDLE done = static_cast<HANDLE>(ScreenServerStartDone());
    if (!done)
        return;
    const DWORD start = GetTickCount();
    for (;;) {
        // Tested before any pumping, so a start that is already done costs no wait.
        if (WaitForSingleObject(done, 0) == WAIT_OBJECT_0)
            return;
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= morvu::kScreenServerStartWaitMs)
            return;
        PumpWaiting();
        // Wakes for the event as well as for messages; the next turn of the loop finds out which
        // it was.
        MsgWaitForMultipleObjects(1, &done, FALSE, morvu::kScreenServerStartWaitMs - elapsed, QS_ALLINPUT);
    }
}

void CRecordingCommands::OnRecord()
{
    if (m_recording || m_host.IsReplayMode())
        return;
    BusyScope busy(m_host);
    CRecordNoticeDlg notice;
    bool started = false;
    // Cleared before the start, so that a failure noted in an earlier attempt is not reported for
    // this one.
    m_screenFailureWaits = false;
    try {
        // The notice is not essential: if it cannot be created, the recording starts without it.
        if (notice.Create(m_host.DialogWindow())) {
            RECT desktop{};
            RECT box{};
            GetWindowRect(GetDesktopWindow(), &desktop);
            GetWindowRect(notice.Handle(), &box);
            // Centres the notice: a box 400 wide on a desktop 1920 wide goes to x = 760.
            SetWindowPos(notice.Handle(), nullptr, (desktop.right - (box.right - box.left)) / 2,
                         (desktop.bottom - (box.bottom - box.top)) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            UpdateWindow(notice.Handle());
            ShowWindow(notice.Handle(), SW_SHOW);
            // Lets the notice appear before the start below occupies this thread.
            PumpWaiting();
        }
        WaitForScreenServerStart();
        // The preview and the recorder take the same video device from the settings, so the
        // preview goes first.
        m_cameraPreview.reset();
        // The camera is recorded only if its view is showing at this moment. The answer is kept,
        // as the view may be hidden later while the recording goes on.
        const bool camera = m_settings.m_cameraEnabled && m_cameraShown;
        m_cameraRecording = camera;
        m_recorder.SetScreenFailureNotice(m_host.DialogWindow(), kMsgScreenFailed);
        m_recorder.Start(MakeSetup(), m_settings.m_audioEnabled ? SoundSwitch::On : SoundSwitch::Off,
                         camera ? CameraUse::On : CameraUse::Off,
                         m_host.IsWindowMode() ? ScreenCapture::Live : ScreenCapture::Suspended);
        // Between here and m_recording = true the recorder runs without the class counting as
        // recording; the catch below uses the difference to stop it.
        started = true;
        if (camera) {
            tamo::ui::ComPtr<IVideoWindow> video;
            m_recorder.GetVideoWindow(video.ReleaseAndGetAddressOf());
            m_videoWindow.SetVideoWindow(video.Get());
            // m_cameraShown stays set, so OnBoardMode can show the view again.
            if (m_host.IsWindowMode())
                ShowWindow(m_videoWindow.Handle(), SW_HIDE);
        }
        m_clockRunning = true;
        SetTimer(m_host.DialogWindow(), kClockTimerId, kClockIntervalMs, nullptr);
        m_host.SetClock(FormatElapsed(0), kClockRunning);
        m_recording = true;
        m_recorder.ClearPaused();
        // While m_recording was false, OnScreenFailed only noted the failure. Posted again now,
        // the message gets its error box.
        if (std::exchange(m_screenFailureWaits, false))
            PostMessageW(m_host.DialogWindow(), kMsgScreenFailed, 0, 0);
        // Messages are served during this wait, but m_startPosted is still false, so a
        // kMsgRecordStarted arriving now is ignored.
        PumpFor(kStartWaitMs);
        m_startPosted = PostMessageW(m_host.DialogWindow(), kMsgRecordStarted, 0, 0) != FALSE;
        BringWindowToTop(m_host.CanvasWindow());
        notice.DestroyWindow();
    } catch (...) {
        if (notice.IsWindow())
            notice.DestroyWindow();
        // A recorder left running would say it records while Stop did nothing.
        if (started && !m_recording) {
            // A failure of Stop is swallowed. Once the inner handler is left, the current
            // exception is the first one again, and ShowFailure reports that.
            try {
                m_recorder.Stop();
            } catch (...) {
            }
        }
        ShowFailure();
    }
}

void CRecordingCommands::OnRecordStarted()
{
    if (!m_recording || !m_startPosted)
        return;
    // Used up before encoding begins, so a second message does nothing.
    m_startPosted = false;
    try {
        m_recorder.BeginEncoding();
    } catch (...) {
        // Writing never began: end the recording rather than show a clock
        // running over nothing.
        KillTimer(m_host.DialogWindow(), kClockTimerId);
        m_clockRunning = false;
        m_host.SetClock(FormatElapsed(0), kClockIdle);
        m_videoWindow.SetVideoWindow(nullptr);
        try {
            m_recorder.Stop();
        } catch (...) {
        }
        // Cleared even when Stop threw, unlike in OnStopRecording.
        m_recording = false;
        m_recorder.ClearPaused();
        ShowFailure();
        return;
    }
    // Only after BeginEncoding has succeeded, because the host answers by writing the first board
    // state.
    m_host.NotifyRecordingStarted();
}

void CRecordingCommands::OnScreenFailed()
{
    if (!m_recording) {
        m_screenFailureWaits = true;
        return;
    }
    try {
        // Throws the connection's failure here on the user-interface thread, which makes it the
        // current exception that ShowFailure needs.
        m_recorder.ThrowScreenFailure();
    } catch (...) {
        ShowFailure();
    }
}

void CRecordingCommands::OnPauseRecording()
{
    if (!m_recording || m_host.IsReplayMode())
        return;
    try {
        if (!m_recorder.IsPaused())
            m_recorder.Pause();
        else
            m_recorder.Resume();
    } catch (...) {
        ShowFailure();
    }
}

// Only pauses: a recording already paused is left so, and OnPauseRecording resumes it.
void CRecordingCommands::OnCaptureScreenMode()
{
    if (!m_recording || m_recorder.IsPaused() || m_host.IsReplayMode())
        return;
    try {
        m_recorder.Pause();
    } catch (...) {
        ShowFailure();
    }
}

void CRecordingCommands::OnStopRecording()
{
    BusyScope busy(m_host);
    try {
        if (!m_recording)
            return;
        KillTimer(m_host.DialogWindow(), kClockTimerId);
        m_clockRunning = false;
        m_host.SetClock(FormatElapsed(0), kClockIdle);
        // m_cameraWanted is left alone, so a later OnBoardMode can bring the view back.
        if (m_cameraShown) {
            ShowWindow(m_videoWindow.Handle(), SW_HIDE);
            m_cameraShown = false;
        }
        m_videoWindow.SetVideoWindow(nullptr);
        m_recorder.Stop();
        // Reached only when Stop returns. If it throws, the flag stays set and the command can be
        // given again.
        m_recording = false;
        m_recorder.ClearPaused();
    } catch (...) {
        ShowFailure();
    }
}

void CRecordingCommands::OnCameraPreview()
{
    const bool show = !m_cameraShown;
    // Called after the device work, so a preview that fails to start leaves both flags and the
    // window's visibility unchanged.
    const auto toggle = [this, show] {
        m_cameraWanted = show;
        m_cameraShown = show;
        ShowWindow(m_videoWindow.Handle(), show ? SW_SHOW : SW_HIDE);
    };
    // Here only the window is shown or hidden; no camera is opened.
    if (m_host.IsReplayMode() || (m_recording && !m_cameraRecording)) {
        toggle();
        return;
    }
    BusyScope busy(m_host);
    try {
        // While the camera is being recorded the window already has the recorder's video, so this
        // block is skipped.
        if (!m_recording) {
            // The assignment destroys the previous preview before Start opens the device again.
            m_cameraPreview = std::make_unique<morvu::CCameraPreview>();
            if (show) {
                morvu::CameraPreviewSetup setup{m_settings.m_audioDevice, m_settings.m_videoDevice,
                                                m_settings.m_videoWidth, m_settings.m_videoHeight};
                m_cameraPreview->Start(setup);
                tamo::ui::ComPtr<IVideoWindow> video;
                m_cameraPreview->GetVideoWindow(video.ReleaseAndGetAddressOf());
                m_videoWindow.SetVideoWindow(video.Get());
            } else {
                m_videoWindow.SetVideoWindow(nullptr);
            }
        }
        toggle();
    } catch (...) {
        m_cameraPreview.reset();
        ShowFailure();
    }
}

void CRecordingCommands::OnReplay()
{
    if (m_recording || m_host.IsReplayMode())
        return;
    std::string path;
    {
        // Ends with this block, so the windows are released before StartReplay runs.
        CMainWindowsDisabler disabled(m_host.DialogWindow(), m_host.PreviewBarWindow());
        char file[MAX_PATH] = {};
        std::string filter = "Record Files (*.RVZ)|*.RVZ|All Files (*.*)|*.*||";
        // Turns the filter into zero-separated pairs; the closing "||" becomes the double zero
        // that ends the list.
        for (char& c : filter) {
            if (c == '|')
                c = '\0';
        }
        OPENFILENAMEA dialog{};
        dialog.lStructSize = sizeof dialog;
        dialog.hwndOwner = m_host.CanvasWindow();
        dialog.lpstrFilter = filter.c_str();
        dialog.lpstrFile = file;
        dialog.nMaxFile = MAX_PATH;
        dialog.lpstrDefExt = "RVZ";
        dialog.lpstrInitialDir = m_settings.m_movieFolder.c_str();
        dialog.Flags = OFN_HIDEREADONLY;
        // Cancelling returns before the camera is touched, so a running preview goes on.
        if (!GetOpenFileNameA(&dialog))
            return;
        path = file;
        // An idle preview in place of a running one, and the camera view
        // back when Board mode returns.
        m_cameraPreview = std::make_unique<morvu::CCameraPreview>();
        m_videoWindow.SetVideoWindow(nullptr);
        ShowWindow(m_videoWindow.Handle(), SW_HIDE);
        // Must precede DropCameraPreview, which clears m_cameraShown.
        m_cameraWanted = m_cameraShown;
        DropCameraPreview();
    }
    m_host.StartReplay(path);
}

void CRecordingCommands::DropCameraPreview()
{
    m_videoWindow.SetVideoWindow(nullptr);
    ShowWindow(m_videoWindow.Handle(), SW_HIDE);
    m_cameraShown = false;
    m_cameraPreview.reset();
}

void CRecordingCommands::OnTimer(UINT_PTR timerId)
{
    // A WM_TIMER already queued survives KillTimer; m_clockRunning keeps it from overwriting the
    // idle clock.
    if (timerId != kClockTimerId || !m_clockRunning || m_recorder.IsPaused())
        return;
    // The file's own clock: it starts when writing begins (after the graph
    // has settled), not when Record was pressed, and stands still in pauses.
    m_host.SetClock(FormatElapsed(m_recorder.ElapsedMs()), kClockRunning);
}

void CRecordingCommands::OnBoardMode()
{
    try {
        if (m_recording) {
            m_recorder.SuspendScreenCapture();
            if (m_cameraRecording && m_cameraShown)
                ShowWindow(m_videoWindow.Handle(), SW_SHOW);
        } else if (m_cameraWanted && !m_cameraShown) {
            // Since m_cameraShown is false here, the toggle can only switch the view on.
            OnCameraPreview();
        }
    } catch (...) {
        ShowFailure();
    }
}

void CRecordingCommands::OnWindowMode()
{
    try {
        if (m_recording) {
            m_recorder.ResumeScreenCapture();
            // Hides the window but keeps m_cameraShown, from which OnBoardMode knows to show it
            // again.
            if (m_cameraRecording)
                ShowWindow(m_videoWindow.Handle(), SW_HIDE);
        }
    } catch (...) {
        ShowFailure();
    }
}
