#pragma once
// The replay: a modeless strip (template 241) along the bottom of the screen
// with play, pause, cut, undo, camera, close and pointer buttons, the
// recording's times and three trackbars (Begin mark, play position, End
// mark), over the replay canvas; both live in a full-screen host window.
// The main dialog creates it with its own window as owner; the replay goes
// back by posting the main dialog's "Board Mode" command, whose handler
// destroys the window and deletes the object.
//
// The recording list holds the opened recording first and then the result
// of every cut; the last entry is the one shown. Cut results are temporary
// files: on leaving, the last may be saved under a chosen name and all of
// them are deleted.
//
// Threads: everything runs on the user-interface thread except the graph's
// status callback, which only posts a message to the dialog.
#include <windows.h>
#include <wmsdkidl.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "uikit/ui/CAlphaBitmapButton.h"
#include "uikit/ui/CDialogScaler.h"
#include "uikit/ui/CLabelCtrl.h"
#include "board/stream/CApException.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageLoop.h"
#include "replay/dialog/CReplayHostWnd.h"
#include "replay/dialog/IRecordingCopier.h"

namespace morvu {

class CReplayCanvas;
class CReplayGraph;
class CVideoPreviewWnd;

class CReplayDlg : public tamo::ui::Dialog, public tamo::ui::MessageFilter, public tamo::ui::IdleHandler {
public:
    using RecordingList = std::vector<std::string>;

    static constexpr int kTrackbarPositions = 3600;
    static constexpr UINT kTimerMs = 200;
    // A cut must leave at least this much of the recording.
    static constexpr std::int64_t kMinimumRemaining100ns = 20'000'000;
    static constexpr UINT kBoardModeCommand = 2002;
    static constexpr int kBoardModePosts = 3;

    // Nothing is opened before the window is created.
    explicit CReplayDlg(const char* path);
    ~CReplayDlg() override;

    // The cut's copier (the Windows Media one unless replaced); without one a
    // cut reports its failure.
    void SetCopierFactory(RecordingCopierFactory factory) { m_copierFactory = std::move(factory); }
    // Where the replay posts "Board Mode" when it closes; without it, the
    // owner the window was created with. (A dialog made with a child window
    // as owner is owned by that window's top-level parent instead.)
    void SetMainDialog(HWND mainDialog) { m_mainDialog = mainDialog; }
    // Initial folder of the dialog that opens another recording.
    void SetOpenFolder(std::string folder) { m_openFolder = std::move(folder); }

    bool PreTranslateMessage(MSG& message) override;
    void OnIdle() override;

    void Play();
    void Pause();

    bool IsOpened() const { return m_opened; }
    bool IsPlaying() const { return m_playing; }
    std::int64_t Step() const { return m_step; }
    const RecordingList& Recordings() const { return m_recordings; }
    CReplayCanvas* Canvas() const { return m_canvas.get(); }
    HWND HostWindow() const { return m_host.Handle(); }
    // "hh:mm:ss" or "hh:mm:ss mmm" of `t` (100 ns); "00:00:00 000" unless
    // the graph uses media time.
    std::string FormatTime(std::int64_t t, bool withMilliseconds) const;
    static std::string FormatMediaTime(std::int64_t t, bool withMilliseconds);
    // One trackbar position: a 3600th of the recording, at least one unit.
    static std::int64_t StepFor(std::int64_t earliest, std::int64_t latest);

private:
    void MapMessages();
    static bool Deferred(UINT message);
    LRESULT OnInitDialog();
    void OnDestroy();
    void InitButtons();
    void InitLabels();
    void OpenRecording();
    void OpenGraph(const std::string& path);
    void CloseGraph();
    void Seek(std::int64_t t);
    void OnTimer();
    void OnAtEnd();
    void OnRendered();
    void OnEnded();
    void OnHScroll(WPARAM wParam, HWND trackbar);
    void Cut();
    void OnUndoCut();
    bool SaveOffer();
    void OnClose();
    void OnOpenOther();
    // Deletes the files of every cut; the opened recording stays.
    void DropCuts();
    void ToggleVideo();
    // Stacks a shown camera window above the replay on the screen.
    void RaiseVideo();
    void UpdateControls();
    void OnStatus(WMT_STATUS status);

    // Runs `work` with the replay's failure translation; a failure is shown
    // over the canvas and closes the replay through its close command (never
    // by ending the modeless dialog, which would strand the host window).
    void Guarded(const std::function<void()>& work);
    void ShowFailure(const CApException& failure);
    void PostClose();

    HWND Item(int id) const { return ::GetDlgItem(m_hwnd, id); }
    int TrackbarPosition(int id) const;
    void SetTrackbarPosition(int id, std::int64_t position);
    void SetLabel(CLabelCtrl& label, const std::string& text);
    HWND CanvasWindow() const;
    std::wstring LoadText(UINT id) const;

    bool m_opened = false;
    std::vector<std::unique_ptr<CAlphaBitmapButton>> m_buttons;
    CLabelCtrl m_beginTime;
    CLabelCtrl m_playTime;
    CLabelCtrl m_endTime;
    CLabelCtrl m_totalTime;
    CLabelCtrl m_captions[4];
    CDialogScaler m_scaler;
    std::unique_ptr<CReplayCanvas> m_canvas;
    std::unique_ptr<CReplayGraph> m_graph;
    std::unique_ptr<CVideoPreviewWnd> m_videoWindow;
    bool m_playing = false;
    bool m_dragging = false;
    bool m_videoShown = false;
    bool m_hasVideo = false;
    std::int64_t m_step = 1;
    RecordingList m_recordings;
    CReplayHostWnd m_host;
    HWND m_mainDialog = nullptr;
    // Graph calls in progress (the reader dispatches messages while it waits).
    int m_graphCalls = 0;
    // Where the graph's status thread posts; null while there is no window.
    std::atomic<HWND> m_statusWindow{nullptr};
    RecordingCopierFactory m_copierFactory;
    std::string m_openFolder;
};

}  // namespace morvu
