// The main dialog's recording, camera and replay commands: the dialog hosts
// them and forwards its commands, its clock timer and its mode changes.
// The recording commands first: their socket headers go before windows.h.
#include "app/recording/CRecordingCommands.h"

#include "app/maindlg/CKMainDlg.h"

#include "uikit/resource/ResourceIds.h"
#include "app/settings/AppSettings.h"
#include "app/startup/GlobalObjects.h"
#include "board/stream/ApErrorCodes.h"
#include "replay/dialog/CReplayDlg.h"
#include "uikit/ui/CCameraPanelDlg.h"

using tamo::ui::Message;

// The handlers test m_recordingCommands when a command arrives, not while the table is filled, so
// these routes may be made before that object exists.
void CKMainDlg::RouteRecordingCommands()
{
    auto& map = Messages();
    // Each handler finds no commands before the dialog was initialised.
    const auto forward = [this](void (CRecordingCommands::*command)()) {
        // The inner lambda holds its own copy of the member pointer, because forward's parameter
        // is gone by the time a command arrives.
        return [this, command](WORD, WORD, HWND) {
            if (m_recordingCommands)
                (m_recordingCommands.get()->*command)();
        };
    };
    map.OnCommand(IDC_RECORD, BN_CLICKED, forward(&CRecordingCommands::OnRecord));
    map.OnCommand(IDC_PAUSE_RECORDING, BN_CLICKED, forward(&CRecordingCommands::OnPauseRecording));
    map.OnCommand(IDC_STOP_RECORDING, BN_CLICKED, forward(&CRecordingCommands::OnStopRecording));
    map.OnCommand(IDC_CAMERA, BN_CLICKED, forward(&CRecordingCommands::OnCameraPreview));
    map.OnCommand(IDC_REPLAY, BN_CLICKED, forward(&CRecordingCommands::OnReplay));
    // A menu sends notification code 0, the value of BN_CLICKED, but an accelerator sends 1, so
    // this id is routed for either code.
    map.OnCommand(ID_REPLAY, tamo::ui::MessageMap::kAnyCode, forward(&CRecordingCommands::OnReplay));
    map.OnCommand(IDC_CAPTURE_SCREEN, BN_CLICKED, [this](WORD, WORD, HWND) { OnCaptureScreenMode(); });
    map.OnCommand(IDC_CAMERA_PANEL, BN_CLICKED, [this](WORD, WORD, HWND) { OnCameraPanel(); });
    map.OnMessage(CRecordingCommands::kMsgRecordStarted, [this](Message&) {
        if (m_recordingCommands)
            m_recordingCommands->OnRecordStarted();
        return 0;
    });
    map.OnMessage(CRecordingCommands::kMsgScreenFailed, [this](Message&) {
        if (m_recordingCommands)
            m_recordingCommands->OnScreenFailed();
        return 0;
    });
    map.OnTimer(CRecordingCommands::kClockTimerId, [this] {
        if (m_recordingCommands)
            m_recordingCommands->OnTimer(CRecordingCommands::kClockTimerId);
    });
    // Windows asks the parent for a static control's colours just before drawing it, which is how
    // the clock gets its colour.
    map.OnMessage(WM_CTLCOLORSTATIC, [this](Message& m) { return OnControlColorStatic(m); });
}

// Passes the start of a recording on to the current canvas as a page reset with its own reason.
// Without a canvas nothing happens.
void CKMainDlg::NotifyRecordingStarted()
{
    if (m_canvas)
        m_canvas->NotifyChanged(PageResetReason::RecordingStarted);
}

void CKMainDlg::SetClock(const std::string& text, COLORREF colour)
{
    // The colour is stored before the text is set, since setting the text may already repaint the
    // clock and OnControlColorStatic reads this field.
    m_clockColour = colour;
    ::SetDlgItemTextA(m_hwnd, IDC_CLOCK, text.c_str());
    if (HWND clock = ::GetDlgItem(m_hwnd, IDC_CLOCK))
        ::InvalidateRect(clock, nullptr, TRUE);
}

// Colours the clock's text with the value SetClock stored. The text background and the returned
// brush use the same system colour, so no box shows behind the digits.
LRESULT CKMainDlg::OnControlColorStatic(Message& m)
{
    HWND control = reinterpret_cast<HWND>(m.lParam);
    // Other static controls are left unhandled, so they keep their default colours.
    if (!control || ::GetDlgCtrlID(control) != IDC_CLOCK) {
        m.handled = false;
        return 0;
    }
    HDC dc = reinterpret_cast<HDC>(m.wParam);
    ::SetTextColor(dc, m_clockColour);
    ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
    // A system colour brush belongs to Windows and must not be deleted.
    return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
}

// Creates the replay window first and hides the others only once that has worked. On failure the
// error is shown, the main dialog stays up and m_mode keeps its value.
void CKMainDlg::StartReplay(const std::string& path)
{
    auto replay = std::make_unique<morvu::CReplayDlg>(path.c_str());
    replay->SetOpenFolder(Settings().m_movieFolder);
    replay->SetMainDialog(m_hwnd);
    m_replay = std::move(replay);
    if (!m_replay->Create(m_hwnd)) {
        // Dropping the object leaves no replay dialog without a window behind.
        m_replay.reset();
        ShowFailure(CApException(kErrSystemInternal, "Failed to create the replay dialog"),
                    GuardCodes::AsThrown);
        return;
    }
    if (HWND bar = PreviewBarWindow())
        ::ShowWindow(bar, SW_HIDE);
    ::ShowWindow(m_hwnd, SW_HIDE);
    ::ShowWindow(m_replay->Handle(), SW_SHOW);
    // Hidden with its owner, so that Board mode maps it again after the
    // owner (see OnBoardMode).
    if (m_boardCanvas)
        m_boardCanvas->Show(SW_HIDE);
    ::ShowWindow(m_owner.Handle(), SW_HIDE);
    // Set last, after the windows were switched. From the next state update CommandState goes by
    // Replay: Stop takes the place of Record, and drawing and file buttons are disabled.
    m_mode = MainMode::Replay;
}

void CKMainDlg::OnCameraPanel()
{
    // The result means nothing to the program.
    CCameraPanelDlg(Settings().m_programFolder).DoModal(::GetActiveWindow());
}

void CKMainDlg::RaiseCameraWindow()
{
    // Without recording commands, or with the camera hidden, there is no video window to raise.
    if (!m_recordingCommands || !m_recordingCommands->IsCameraShown())
        return;
    if (HWND video = m_recordingCommands->VideoWindow().Handle())
        RestackOnTop(video);
}
