// The canvas's headers before DirectShow's, whose windowsx.h macros clash.
#include "replay/canvas/CReplayCanvas.h"

#include "replay/dialog/CReplayDlg.h"

#include <commctrl.h>
#include <commdlg.h>

#include <cstdio>
#include <optional>

#include "recorder/controller/RecordingFailure.h"
#include "uikit/resource/ResourceIds.h"
#include "uikit/system/DibUtils.h"
#include "uikit/system/SystemUtils.h"
#include "uikit/ui/CAboutDlg.h"
#include "uikit/ui/CErrorDlg.h"
#include "board/model/FileReplace.h"
#include "board/stream/ApErrorCodes.h"
#include "platform/ui/AppModule.h"
#include "platform/ui/ComPtr.h"
#include "recorder/preview/CVideoPreviewWnd.h"
#include "replay/dialog/CutWorkingCopies.h"
#include "replay/dialog/WmCopierFactory.h"
#include "replay/graph/CReplayGraph.h"

// DirectShow brings windowsx.h, whose macro hides the window classes' method.
#undef SubclassWindow

namespace morvu {

using tamo::ui::ComPtr;
using tamo::ui::Message;

namespace {

constexpr double kLayoutDotsPerInch = 120.0;
constexpr COLORREF kStripMask = RGB(254, 0, 0);
constexpr UINT kStripImageListFlags = 0x20100;
constexpr int kStripImages = 5;
constexpr COLORREF kCaptionColour = RGB(255, 0, 0);
constexpr DWORD kVideoStyle = WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
constexpr DWORD kVideoExStyle = 0x388;  // topmost, tool window, window edge, client edge
// Has its own id, because it runs on the same window as the position timer and stopping one must
// not stop the other.
constexpr UINT_PTR kRaiseVideoTimer = IDT_REPLAY_POSITION + 1;
constexpr UINT kRaiseVideoDelayMs = 250;
constexpr std::int64_t k100nsPerSecond = 10'000'000;
constexpr std::int64_t k100nsPerMs = 10'000;
constexpr int kTimeFormatMedia = 5;

// One row per picture button. When tooltip is set, the control's id also serves as the id of the
// tooltip string.
struct ButtonRow {
    int id;
    WORD bitmap;
    bool tooltip;
};

// UpdateControls pairs this table with m_buttons by index, so the order here and the order in
// which InitButtons fills that list must stay the same.
constexpr ButtonRow kButtons[] = {
    {IDC_REPLAY_PLAY, IDB_REPLAY_PLAY, false}, {IDC_REPLAY_PAUSE, IDB_STOP_RECORDING, true},
    {IDC_REPLAY_UNDO, IDB_UNDO, true},         {IDC_REPLAY_CAMERA, IDB_CAMERA, true},
    {IDC_REPLAY_CLOSE, IDB_BOARD_MODE, false}, {IDC_REPLAY_POINTER, IDB_PEN_POINTER, true},
    {IDC_REPLAY_CUT, IDB_REPLAY_CUT, false},
};

constexpr int kTrackbars[] = {IDC_REPLAY_BEGIN, IDC_REPLAY_POSITION, IDC_REPLAY_END};
constexpr int kTimeTexts[] = {IDC_REPLAY_BEGIN_TIME, IDC_REPLAY_PLAY_TIME, IDC_REPLAY_END_TIME};
constexpr int kSpins[] = {IDC_REPLAY_BEGIN_SPIN, IDC_REPLAY_PLAY_SPIN, IDC_REPLAY_END_SPIN};
constexpr int kCaptionIds[] = {IDC_REPLAY_BEGIN_CAPTION, IDC_REPLAY_PLAY_CAPTION, IDC_REPLAY_END_CAPTION,
                               IDC_REPLAY_TOTAL_CAPTION};

// Converts from the ANSI code page. The first call measures the text with its terminator, so "abc"
// gives 4 and a string of 3. An empty text gives 1 and a failed conversion 0; both return an empty
// string without the second call.
std::wstring Widen(const std::string& text)
{
    const int size = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(size > 0 ? size - 1 : 0, L'\0');
    if (size > 1)
        MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), size);
    return wide;
}

// The wait cursor for the length of a command.
class WaitCursor {
public:
    // SetCursor returns the cursor it replaces, so nested wait cursors undo themselves in reverse
    // order.
    WaitCursor() : m_old(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(m_old); }

private:
    HCURSOR m_old;
};

// Counts a graph call in progress for as long as it lives.
class GraphCall {
public:
    // Holds a reference to the dialog's counter. It is a count and not a flag, so that nested
    // calls keep messages deferred until the outermost one ends; the destructor also runs when the
    // graph call throws.
    explicit GraphCall(int& calls) : m_calls(calls) { ++m_calls; }
    ~GraphCall() { --m_calls; }

private:
    int& m_calls;
};

// A file dialog's filter: '|' stands for the zero characters.
std::string Filter(const char* text)
{
    std::string filter(text);
    for (char& c : filter) {
        if (c == '|')
            c = '\0';
    }
    // The string keeps its length despite the zeros inside. The '|' at the end of the text and the
    // terminator that c_str() adds form the double zero that ends a filter list.
    return filter;
}

}  // namespace

CReplayDlg::CReplayDlg(const char* path)
    : Dialog(IDD_REPLAY),
      m_canvas(std::make_unique<CReplayCanvas>()),
      m_graph(std::make_unique<CReplayGraph>()),
      m_videoWindow(std::make_unique<CVideoPreviewWnd>()),
      m_copierFactory(MakeWmCopierFactory())
{
    // Entry 0 is the recording the user opened. Later entries are working copies made by Cut, and
    // the last entry is the one being replayed.
    m_recordings.emplace_back(path ? path : "");
    m_graph->SetStatusHandler([this](WMT_STATUS status) { OnStatus(status); });
    MapMessages();
}

CReplayDlg::~CReplayDlg()
{
    // The window goes while the members still exist, because WM_DESTROY runs OnDestroy, which uses
    // the graph, the video window and the host.
    if (m_hwnd && ::IsWindow(m_hwnd))
        ::DestroyWindow(m_hwnd);
    // The video window holds the graph's renderer and the graph's renderer was given pointers into
    // the canvas, so each is released before what it depends on.
    m_videoWindow.reset();
    m_graph.reset();
    m_canvas.reset();
}

void CReplayDlg::MapMessages()
{
    auto& map = Messages();
    // The reader dispatches messages while it opens or seeks; what could
    // change or close the graph under it waits until it is done.
    map.Chain([this](Message& m) {
        // The message is posted back to the end of the queue instead of being handled. If the
        // graph call is still running when it comes round again, it is simply posted once more.
        if (m_graphCalls == 0 || !Deferred(m.id))
            return false;
        ::PostMessageW(m_hwnd, m.id, m.wParam, m.lParam);
        m.result = 0;
        return true;
    });
    map.OnCommand(IDC_REPLAY_ABOUT, 0, [](WORD, WORD, HWND) { CAboutDlg().DoModal(::GetActiveWindow()); });
    map.OnMessage(WM_DESTROY, [this](Message&) {
        OnDestroy();
        return 0;
    });
    map.OnMessage(WM_ACTIVATE, [this](Message& m) {
        if (LOWORD(m.wParam) == WA_ACTIVE && CanvasWindow())
            ::SetWindowPos(CanvasWindow(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        m.handled = false;
        return 0;
    });
    // Closing the window goes the way of the close command, so the main
    // dialog always gets its Board mode back.
    map.OnMessage(WM_CLOSE, [this](Message&) {
        PostClose();
        return 0;
    });
    // The canvas is a separate window and not a child of this dialog, so it has to be shown and
    // hidden along with it.
    map.OnMessage(WM_SHOWWINDOW, [this](Message& m) {
        if (CanvasWindow())
            ::ShowWindow(CanvasWindow(), m.wParam ? SW_SHOW : SW_HIDE);
        m.handled = false;
        return 0;
    });
    map.OnMessage(WM_INITDIALOG, [this](Message&) { return OnInitDialog(); });
    // PostClose posts IDOK, so the close button, WM_CLOSE and a reported failure all end in
    // OnClose.
    for (UINT id : {IDOK, IDC_REPLAY_CLOSE})
        map.OnCommand(id, 0, [this](WORD, WORD, HWND) { OnClose(); });
    map.OnCommand(IDC_REPLAY_CUT, 0, [this](WORD, WORD, HWND) { Cut(); });
    map.OnCommand(IDC_REPLAY_PLAY, 0, [this](WORD, WORD, HWND) {
        if (!m_playing)
            Play();
    });
    map.OnCommand(IDC_REPLAY_PAUSE, 0, [this](WORD, WORD, HWND) {
        if (m_playing)
            Pause();
    });
    map.OnCommand(IDC_REPLAY_CAMERA, 0, [this](WORD, WORD, HWND) { ToggleVideo(); });
    map.OnCommand(IDC_REPLAY_UNDO, 0, [this](WORD, WORD, HWND) { OnUndoCut(); });
    map.OnCommand(IDC_REPLAY_POINTER, 0,
                  [this](WORD, WORD, HWND) { m_canvas->SetPointerEnabled(!m_canvas->IsPointerEnabled()); });
    map.OnCommand(IDC_REPLAY_OPEN_OTHER, 0, [this](WORD, WORD, HWND) { OnOpenOther(); });
    map.OnTimer(IDT_REPLAY_POSITION, [this] { OnTimer(); });
    map.OnMessage(WM_HSCROLL, [this](Message& m) {
        OnHScroll(m.wParam, reinterpret_cast<HWND>(m.lParam));
        return 0;
    });
    map.OnMessage(WM_REPLAY_RENDERED, [this](Message&) {
        OnRendered();
        return 0;
    });
    map.OnMessage(WM_REPLAY_ENDED, [this](Message&) {
        OnEnded();
        return 0;
    });
    // Opening is requested by posting, so the handler that asks for it finishes first.
    // OpenRecording does nothing when a recording is already open, which makes a repeated request
    // harmless.
    map.OnMessage(WM_REPLAY_OPEN, [this](Message&) {
        Guarded([this] { OpenRecording(); });
        return 0;
    });
    map.OnMessage(WM_REPLAY_ATEND, [this](Message&) {
        OnAtEnd();
        return 0;
    });
    map.OnMessage(CReplayHostWnd::kMsgRestacked, [this](Message&) {
        RaiseVideo();
        // Once more when the X server's focus has followed the activation:
        // taking it raises the host's X window again.
        ::SetTimer(m_hwnd, kRaiseVideoTimer, kRaiseVideoDelayMs, nullptr);
        return 0;
    });
    // Stops itself on the first tick, so each activation gives one delayed raise.
    map.OnTimer(kRaiseVideoTimer, [this] {
        ::KillTimer(m_hwnd, kRaiseVideoTimer);
        RaiseVideo();
    });
}

// Lists the messages that can start, stop, seek or close the graph. Others, such as painting,
// activation and kMsgRestacked, pass even during a graph call. A new message whose handler touches
// the graph belongs here.
bool CReplayDlg::Deferred(UINT message)
{
    switch (message) {
        case WM_COMMAND:
        case WM_HSCROLL:
        case WM_CLOSE:
        case WM_TIMER:
        case WM_REPLAY_OPEN:
        case WM_REPLAY_ATEND:
        case WM_REPLAY_ENDED:
        case WM_REPLAY_RENDERED:
            return true;
        default:
            return false;
    }
}

// Gives the dialog its keyboard handling, such as Tab and Enter. A true result tells the loop that
// the message has been consumed.
bool CReplayDlg::PreTranslateMessage(MSG& message)
{
    return m_hwnd && ::IsDialogMessageW(m_hwnd, &message);
}

void CReplayDlg::OnIdle()
{
    // Code that changes m_playing, m_opened or the list of recordings need not update the controls
    // itself: the next idle pass brings them into line.
    UpdateControls();
}

std::wstring CReplayDlg::LoadText(UINT id) const
{
    return tamo::ui::Module().LoadString(id);
}

HWND CReplayDlg::CanvasWindow() const
{
    return m_canvas ? m_canvas->Handle() : nullptr;
}

LRESULT CReplayDlg::OnInitDialog()
{
    // Taken before the dialog moves into its host, which it then has as parent.
    if (!m_mainDialog)
        m_mainDialog = ::GetWindow(m_hwnd, GW_OWNER);
    ::SetWindowTextW(m_hwnd, LoadText(IDS_PRODUCT_NAME).c_str());
    // The loop is handed pointers to this object, so OnDestroy must take both out again.
    if (tamo::ui::MessageLoop* loop = tamo::ui::Module().GetMessageLoop()) {
        loop->AddMessageFilter(this);
        loop->AddIdleHandler(this);
    }
    m_scaler.Scale(tamo::ui::Module().FindResourceModule(MAKEINTRESOURCEW(IDD_REPLAY), RT_DIALOG), m_hwnd,
                   IDD_REPLAY, kLayoutDotsPerInch);
    RECT desktop{};
    RECT own{};
    ::GetWindowRect(::GetDesktopWindow(), &desktop);
    ::GetWindowRect(m_hwnd, &own);
    // The dialog becomes a strip across the full width of the bottom edge and the canvas gets the
    // rest. On a 1920 by 1080 desktop with a dialog 120 high, the strip starts at y = 960 and the
    // canvas covers 0 to 960.
    const int height = own.bottom - own.top;
    ::SetWindowPos(m_hwnd, nullptr, desktop.left, desktop.bottom - height, desktop.right - desktop.left,
                   height, SWP_NOACTIVATE | SWP_NOZORDER);
    InitButtons();
    InitLabels();

    if (m_canvas->Create(m_hwnd)) {
        ::MoveWindow(CanvasWindow(), desktop.left, desktop.top, desktop.right - desktop.left,
                     desktop.bottom - desktop.top - height, TRUE);
        ::ShowWindow(CanvasWindow(), SW_SHOW);
    }
    m_host.SetDialog(m_hwnd);
    // Posted: the activation ends before the camera window is restacked.
    m_host.SetActivatedHandler([this] {
        if (m_hwnd)
            ::PostMessageW(m_hwnd, CReplayHostWnd::kMsgRestacked, 0, 0);
    });
    // Dialog and canvas move under the common host only if it could be created; otherwise they
    // stay separate windows at the places set above.
    if (m_host.Create()) {
        ::SetParent(m_hwnd, m_host.Handle());
        if (CanvasWindow())
            ::SetParent(CanvasWindow(), m_host.Handle());
        ::ShowWindow(m_host.Handle(), SW_SHOW);
    }
    if (m_videoWindow->Create(CanvasWindow())) {
        const HWND video = m_videoWindow->Handle();
        ::SetWindowLongPtrW(video, GWL_STYLE, kVideoStyle);
        ::SetWindowLongPtrW(video, GWL_EXSTYLE, kVideoExStyle);
        ::MoveWindow(video, 0, 0, CVideoPreviewWnd::kDefaultWidth, CVideoPreviewWnd::kDefaultHeight, FALSE);
    }
    // From here on OnStatus can reach the dialog. It is set before the first open is posted, so
    // that no end-of-file report is lost.
    m_statusWindow = m_hwnd;
    ::PostMessageW(m_hwnd, WM_REPLAY_OPEN, 0, 0);
    return TRUE;
}

void CReplayDlg::InitButtons()
{
    m_buttons.clear();
    for (const ButtonRow& row : kButtons) {
        // An entry is added even when the control does not exist, so that m_buttons[i] keeps
        // matching kButtons[i].
        auto button = std::make_unique<CAlphaBitmapButton>();
        const HWND control = Item(row.id);
        if (control) {
            if (row.tooltip)
                button->SetTooltipText(LoadText(static_cast<UINT>(row.id)));
            if (HBITMAP strip = LoadBitmapResource(row.bitmap)) {
                // The strip holds its images side by side, so a bitmap 160 pixels wide yields five
                // images of 32.
                button->SetImageStrip(strip, GetBitmapResourceWidth(row.bitmap) / kStripImages, kStripMask,
                                      kStripImageListFlags);
                ::DeleteObject(strip);
            }
            button->SetTooltipStyle(TTS_ALWAYSTIP);
            if (button->SubclassWindow(control))
                button->Init();
            button->SetToolbarImageIndices();
        }
        m_buttons.push_back(std::move(button));
    }
}

void CReplayDlg::InitLabels()
{
    const std::pair<CLabelCtrl*, int> times[] = {{&m_beginTime, IDC_REPLAY_BEGIN_TIME},
                                                 {&m_playTime, IDC_REPLAY_PLAY_TIME},
                                                 {&m_endTime, IDC_REPLAY_END_TIME},
                                                 {&m_totalTime, IDC_REPLAY_TOTAL}};
    for (const auto& [label, id] : times) {
        if (label->SubclassWindow(Item(id)))
            label->SetTransparent(true, Redraw::Now);
    }
    for (int i = 0; i < 4; ++i) {
        if (m_captions[i].SubclassWindow(Item(kCaptionIds[i]))) {
            // Captions are set up without an immediate redraw, unlike the time labels above.
            m_captions[i].SetTextColor(kCaptionColour, Redraw::No);
            m_captions[i].SetTransparent(true, Redraw::No);
        }
    }
}

void CReplayDlg::OnDestroy()
{
    // Cleared first, so that a reader thread stops posting to a window that is going away.
    m_statusWindow = nullptr;
    // Must come before the cuts are dropped, because the reader keeps the current file open and it
    // could not be deleted.
    CloseGraph();
    // The program may be ending with a cut still open.
    DropCuts();
    ::SetParent(m_hwnd, nullptr);
    m_scaler.Restore();
    if (tamo::ui::MessageLoop* loop = tamo::ui::Module().GetMessageLoop()) {
        loop->RemoveMessageFilter(this);
        loop->RemoveIdleHandler(this);
    }
    if (m_videoWindow && m_videoWindow->Handle()) {
        // CloseGraph detaches the renderer only when a recording was open, so it is done here
        // again before the window is destroyed.
        m_videoWindow->SetVideoWindow(nullptr);
        ::DestroyWindow(m_videoWindow->Handle());
    }
    if (m_host.Handle())
        ::DestroyWindow(m_host.Handle());
}

// Gives the time one trackbar position stands for, in units of 100 ns. With 1000 positions, a
// recording of 60 s (600,000,000 units) would get a step of 600,000. The lower limit of 1 matters
// for very short or empty recordings: other methods divide by the step.
std::int64_t CReplayDlg::StepFor(std::int64_t earliest, std::int64_t latest)
{
    const std::int64_t step = (latest - earliest) / kTrackbarPositions;
    return step >= 1 ? step : 1;
}

void CReplayDlg::OpenGraph(const std::string& path)
{
    // Each recording gets a new graph. The status handler is attached before Open, so reports made
    // during opening arrive too.
    m_graph = std::make_unique<CReplayGraph>();
    m_graph->SetStatusHandler([this](WMT_STATUS status) { OnStatus(status); });
    {
        // Covers just the opening: the reader dispatches messages there, and the handler in
        // MapMessages holds back the dangerous ones as long as this object lives.
        GraphCall call(m_graphCalls);
        m_graph->Open(Widen(path));
    }
    ComPtr<IVideoWindow> video;
    m_graph->GetVideoWindow(video.ReleaseAndGetAddressOf());
    // No video interface means the recording has no camera picture; the camera button and
    // ToggleVideo go by this flag.
    m_hasVideo = static_cast<bool>(video);
    if (video)
        m_videoWindow->SetVideoWindow(video.Get());
    ComPtr<IAvRendererControl> renderer;
    m_graph->GetRendererControl(renderer.ReleaseAndGetAddressOf());
    if (renderer) {
        // The pointer is converted to the base class before it becomes an integer, since the two
        // bases can lie at different addresses inside the canvas. The receiver can only cast back
        // to exactly the type that was passed.
        renderer->SetDisplay(reinterpret_cast<LONG_PTR>(static_cast<CAvDispWin*>(m_canvas.get())));
        renderer->SetDataSink(reinterpret_cast<LONG_PTR>(static_cast<IAvDataSink*>(m_canvas.get())));
    }
    const std::int64_t earliest = m_graph->GetEarliest();
    const std::int64_t latest = m_graph->GetLatest();
    // Must be set before the trackbars, whose ranges and positions are times divided by this step.
    m_step = StepFor(earliest, latest);
    for (int id : kTrackbars) {
        ::SendMessageW(Item(id), TBM_SETRANGE, TRUE,
                       MAKELPARAM(static_cast<WORD>(earliest / m_step), static_cast<WORD>(latest / m_step)));
        // All three thumbs start at the beginning; the End thumb is then moved to the last
        // position, so the marks first enclose the whole recording.
        SetTrackbarPosition(id, earliest / m_step);
    }
    SetTrackbarPosition(IDC_REPLAY_END, latest / m_step);
    SetLabel(m_totalTime, FormatTime(latest - earliest, false));
}

void CReplayDlg::OpenRecording()
{
    // Makes a second posted request harmless.
    if (m_opened)
        return;
    WaitCursor wait;
    // The last entry is the newest cut, or the original recording when there is none.
    OpenGraph(m_recordings.back());
    SetLabel(m_endTime, FormatTime(m_graph->GetLatest() - m_graph->GetEarliest(), false));
    m_canvas->ResetScreen();
    // Set only after opening has succeeded. If OpenGraph throws, the flag stays false, and Play
    // and CloseGraph do nothing.
    m_opened = true;
    if (m_hasVideo) {
        ::ShowWindow(m_videoWindow->Handle(), SW_SHOW);
        m_videoShown = true;
        RaiseVideo();
    }
    // Playback starts by itself, so the reopening that OnAtEnd posts makes the replay run in a
    // loop.
    if (!m_playing)
        Play();
}

void CReplayDlg::Play()
{
    if (!m_opened || m_playing)
        return;
    Guarded([this] {
        WaitCursor wait;
        m_graph->Run();
        // Set after Run has returned, so a failed start leaves the dialog in its stopped state.
        m_playing = true;
        ::SetTimer(m_hwnd, IDT_REPLAY_POSITION, kTimerMs, nullptr);
    });
    UpdateControls();
}

void CReplayDlg::Pause()
{
    if (!m_playing || !m_graph)
        return;
    Guarded([this] {
        ::KillTimer(m_hwnd, IDT_REPLAY_POSITION);
        // If this throws, m_playing stays true, since the line below is skipped.
        m_graph->Pause();
        m_playing = false;
    });
    UpdateControls();
}

void CReplayDlg::CloseGraph()
{
    if (!m_opened || !m_graph)
        return;
    // The video window holds the graph's renderer, and through it the
    // reader with the recording's file open: it lets go first, or the file
    // could be neither moved nor deleted.
    if (m_videoWindow && m_videoWindow->Handle())
        m_videoWindow->SetVideoWindow(nullptr);
    Guarded([this] {
        // Destroying the graph closes the file. Until the next opening m_graph is null, which is
        // why the methods that use it test it first.
        m_graph.reset();
        m_opened = false;
    });
    UpdateControls();
}

// Takes a time in units of 100 ns. It shows the target at once, then pauses and positions the
// graph; playback goes on from OnRendered.
void CReplayDlg::Seek(std::int64_t t)
{
    if (!m_graph)
        return;
    WaitCursor wait;
    ::KillTimer(m_hwnd, IDT_REPLAY_POSITION);
    SetTrackbarPosition(IDC_REPLAY_POSITION, t / m_step);
    SetLabel(m_playTime, FormatTime(t, true));
    // The reader dispatches messages during the seek, and a new drag could begin under it.
    // OnRendered and UpdateControls enable the trackbars again.
    for (int id : kTrackbars)
        ::EnableWindow(Item(id), FALSE);
    Guarded([this, t] {
        GraphCall call(m_graphCalls);
        m_canvas->PrepareSeek();
        // The graph is paused directly and not through the dialog's Pause, so m_playing keeps its
        // value and tells OnRendered whether to resume.
        m_graph->Pause();
        m_graph->SetPosition(t);
    });
}

void CReplayDlg::OnTimer()
{
    // During a drag the thumb and the time text follow the mouse, and a tick must not pull them
    // back.
    if (m_dragging || !m_graph)
        return;
    const std::int64_t position = m_graph->GetCurrentPosition();
    SetLabel(m_playTime, FormatTime(position, true));
    SetTrackbarPosition(IDC_REPLAY_POSITION, position / m_step);
    // Compared in trackbar positions, not in time, so the end is met with the precision of one
    // step. With a step of 600,000 and End at 500, it is reached at 300,000,000, which is 30 s.
    if (position / m_step >= TrackbarPosition(IDC_REPLAY_END))
        ::PostMessageW(m_hwnd, WM_REPLAY_ATEND, 0, 0);
}

void CReplayDlg::OnAtEnd()
{
    ::KillTimer(m_hwnd, IDT_REPLAY_POSITION);
    m_playing = false;
    // Several ticks may have reported the end before this ran. The first report closes the graph,
    // and the next one stops here.
    if (!m_graph)
        return;
    // The strip shows the End mark; the graph is neither paused nor sought
    // there, since it is closed at once (stopped from running) and a reader
    // still pausing or seeking holds up its closing.
    const std::int64_t end = static_cast<std::int64_t>(TrackbarPosition(IDC_REPLAY_END)) * m_step;
    SetTrackbarPosition(IDC_REPLAY_POSITION, end / m_step);
    // Has to precede CloseGraph: without a graph, FormatTime returns only zeros.
    SetLabel(m_playTime, FormatTime(end, true));
    CloseGraph();
    ::PostMessageW(m_hwnd, WM_REPLAY_OPEN, 0, 0);
}

void CReplayDlg::OnRendered()
{
    for (int id : kTrackbars)
        ::EnableWindow(Item(id), TRUE);
    if (m_playing) {
        // Play returns at once while the flag is set, so it is cleared to let Play run the graph
        // and start the timer again.
        m_playing = false;
        Play();
    }
}

void CReplayDlg::OnStatus(WMT_STATUS status)
{
    // A reader thread: only hand the news to the dialog's thread.
    if (status != WMT_EOF)
        return;
    // The handle is read once into a local, so the test and the post use the same value even if
    // OnDestroy clears the member in between.
    if (const HWND window = m_statusWindow.load())
        ::PostMessageW(window, WM_REPLAY_ENDED, 0, 0);
}

void CReplayDlg::OnEnded()
{
    ::KillTimer(m_hwnd, IDT_REPLAY_POSITION);
    // Cleared before OnRendered, which then only enables the trackbars and does not start playback
    // again.
    m_playing = false;
    OnRendered();
    UpdateControls();
}

int CReplayDlg::TrackbarPosition(int id) const
{
    return static_cast<int>(::SendMessageW(Item(id), TBM_GETPOS, 0, 0));
}

// Setting the position by message sends no WM_HSCROLL, so calls from OnHScroll do not lead back
// into it.
void CReplayDlg::SetTrackbarPosition(int id, std::int64_t position)
{
    ::SendMessageW(Item(id), TBM_SETPOS, TRUE, static_cast<LPARAM>(position));
}

void CReplayDlg::SetLabel(CLabelCtrl& label, const std::string& text)
{
    if (!label.Handle())
        return;
    const std::wstring wide = Widen(text);
    label.SetText(wide, Redraw::Now);
    // The label draws the text itself; the window keeps it too, for readers
    // of window text (accessibility tools, test drivers), without the static
    // control painting it.
    ::DefWindowProcW(label.Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()));
}

// Serves all three trackbars. While a thumb is dragged only the texts change; the graph is sought
// once, when TB_ENDTRACK reports the end of the movement.
void CReplayDlg::OnHScroll(WPARAM wParam, HWND trackbar)
{
    const int code = LOWORD(wParam);
    const HWND begin = Item(IDC_REPLAY_BEGIN);
    const HWND play = Item(IDC_REPLAY_POSITION);
    const HWND end = Item(IDC_REPLAY_END);
    if (!trackbar || (trackbar != begin && trackbar != play && trackbar != end))
        return;
    // A thumb-track report held back during a graph call may come after the
    // thumb was let go: the drag is over then, and the report is stale.
    if (code == TB_THUMBTRACK && ::GetCapture() != trackbar)
        return;
    // Keeps Begin at or before End by putting back the mark that was moved, never the other one.
    // Begin dragged to 300 with End at 200 returns to 200.
    const auto clampMarks = [&] {
        const int b = TrackbarPosition(IDC_REPLAY_BEGIN);
        const int e = TrackbarPosition(IDC_REPLAY_END);
        if (trackbar == end && e < b)
            SetTrackbarPosition(IDC_REPLAY_END, b);
        if (trackbar == begin && b > e)
            SetTrackbarPosition(IDC_REPLAY_BEGIN, e);
    };
    if (trackbar == begin || trackbar == end) {
        clampMarks();
        const int id = trackbar == begin ? IDC_REPLAY_BEGIN : IDC_REPLAY_END;
        // Widened before multiplying, as a position times the step can exceed 32 bits: 500 times
        // 10,000,000 is already 5,000,000,000.
        const std::int64_t t = static_cast<std::int64_t>(TrackbarPosition(id)) * m_step;
        if (code == TB_THUMBTRACK) {
            ::KillTimer(m_hwnd, IDT_REPLAY_POSITION);
            SetLabel(trackbar == begin ? m_beginTime : m_endTime, FormatTime(t, true));
        } else if (code == TB_ENDTRACK) {
            // Moving a mark also moves the play position there, so the canvas shows the place
            // where a cut would begin or end.
            Seek(t);
            clampMarks();
        }
        return;
    }
    ::KillTimer(m_hwnd, IDT_REPLAY_POSITION);
    const int b = TrackbarPosition(IDC_REPLAY_BEGIN);
    const int e = TrackbarPosition(IDC_REPLAY_END);
    // The play position is held between the two marks, whichever way the thumb was moved.
    if (TrackbarPosition(IDC_REPLAY_POSITION) < b)
        SetTrackbarPosition(IDC_REPLAY_POSITION, b);
    else if (TrackbarPosition(IDC_REPLAY_POSITION) > e)
        SetTrackbarPosition(IDC_REPLAY_POSITION, e);
    if (!m_graph)
        return;
    const std::int64_t t = static_cast<std::int64_t>(TrackbarPosition(IDC_REPLAY_POSITION)) * m_step;
    if (code == TB_THUMBTRACK) {
        // Keeps OnTimer from acting on a tick that was already queued when the timer was stopped.
        m_dragging = true;
        SetLabel(m_playTime, FormatTime(t, true));
    } else if (code == TB_ENDTRACK) {
        m_dragging = false;
        Seek(t);
    }
}

// Times are formatted only when the graph reports the media time format; with another format, or
// without a graph, a fixed zero text is returned whatever t is.
std::string CReplayDlg::FormatTime(std::int64_t t, bool withMilliseconds) const
{
    if (!m_graph || m_graph->GetTimeFormatIndex() != kTimeFormatMedia)
        return "00:00:00 000";
    return FormatMediaTime(t, withMilliseconds);
}

// Turns units of 100 ns into hours, minutes and seconds. For 37,234,560,000 that is 3723 s and 456
// ms, hence "01:02:03 456". Milliseconds are padded with blanks, not zeros, so 7 ms appears as "
// 7".
std::string CReplayDlg::FormatMediaTime(std::int64_t t, bool withMilliseconds)
{
    const auto seconds = static_cast<std::int32_t>(t / k100nsPerSecond);
    const auto ms = static_cast<std::int32_t>((t / k100nsPerMs) % 1000);
    char text[32];
    if (withMilliseconds)
        std::snprintf(text, sizeof text, "%02d:%02d:%02d %3d", seconds / 3600, (seconds / 60) % 60,
                      seconds % 60, ms);
    else
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, (seconds / 60) % 60, seconds % 60);
    return text;
}

// Removes what lies between the Begin and End marks by copying the rest into a new working file.
// The source file is not changed, which is what makes Undo possible.
void CReplayDlg::Cut()
{
    const std::int64_t b = TrackbarPosition(IDC_REPLAY_BEGIN);
    const std::int64_t e = TrackbarPosition(IDC_REPLAY_END);
    const std::int64_t begin = b * m_step;
    const std::int64_t end = e * m_step;
    std::int64_t remaining = 0;
    try {
        if (!m_graph)
            return;
        // What would be left: a recording of 60 s with marks at 10 s and 25 s keeps 45 s. This
        // runs in its own try block because a failure has to end the whole method, and Guarded
        // does not report one to its caller.
        remaining = (m_graph->GetLatest() - m_graph->GetEarliest()) - (end - begin);
    } catch (const CApException& failure) {
        ShowFailure(failure);
        return;
    }
    // Refused before the graph is closed, so the replay carries on undisturbed.
    if (remaining < kMinimumRemaining100ns) {
        ::MessageBoxW(CanvasWindow(), LoadText(static_cast<UINT>(kErrCutTooMuch)).c_str(),
                      LoadText(IDS_PRODUCT_NAME).c_str(), MB_OK);
        return;
    }
    // With both marks at the same position there is nothing to remove, and no copy is made.
    if (0 <= b && b < e) {
        WaitCursor wait;
        CloseGraph();
        // The copier creates the file new (never replacing one) and deletes
        // it again when the copy fails.
        // The temporary name's own empty file is only its reservation.
        std::string reserved;
        std::string name;
        // Stays in force when no working name can be made, so that case is reported like a failed
        // copy.
        HRESULT result = E_FAIL;
        if (CutWorkingCopies::MakeName(reserved, name)) {
            std::unique_ptr<IRecordingCopier> copier = m_copierFactory ? m_copierFactory() : nullptr;
            result = copier ? copier->Copy(Widen(m_recordings.back()).c_str(), Widen(name).c_str(),
                                           static_cast<std::uint64_t>(begin), static_cast<std::uint64_t>(end))
                            : E_NOTIMPL;
            ::DeleteFileA(reserved.c_str());
            if (FAILED(result))
                CutWorkingCopies::Remove(name);
        }
        DebugPrint("Cut %lld to %lld of %s: 0x%08lX\n", static_cast<long long>(begin),
                   static_cast<long long>(end), m_recordings.back().c_str(),
                   static_cast<unsigned long>(result));
        if (SUCCEEDED(result)) {
            // Only a successful cut joins the list. After a failure the last entry is still the
            // source, so the reopening below shows the recording as it was before.
            m_recordings.push_back(name);
        } else {
            // A broken copy is never shown, kept or offered for saving.
            char detail[96];
            std::snprintf(detail, sizeof detail, "Failed to cut the recording (0x%08lX)",
                          static_cast<unsigned long>(result));
            CErrorDlg(kErrSystemInternal, detail).DoModal(CanvasWindow());
        }
        ::PostMessageW(m_hwnd, WM_REPLAY_OPEN, 0, 0);
    }
    UpdateControls();
}

void CReplayDlg::OnUndoCut()
{
    // The first entry is the user's own recording and must never be removed here.
    if (m_recordings.size() <= 1)
        return;
    // The reader has the cut's file open, so the graph goes before the file is deleted.
    CloseGraph();
    CutWorkingCopies::Remove(m_recordings.back());
    m_recordings.pop_back();
    ::PostMessageW(m_hwnd, WM_REPLAY_OPEN, 0, 0);
}

// Offers to save the newest cut. True lets the caller go on to close or replace the recording;
// false makes it stay, either because the user cancelled the question or because the file could
// not be moved.
bool CReplayDlg::SaveOffer()
{
    if (m_recordings.size() <= 1)
        return true;
    const std::wstring caption = LoadText(IDS_PRODUCT_NAME);
    const int answer =
        ::MessageBoxW(CanvasWindow(), LoadText(IDS_MEDIA_CHANGED).c_str(), caption.c_str(), MB_YESNOCANCEL);
    if (answer == IDCANCEL)
        return false;
    if (answer != IDYES)
        return true;
    char file[MAX_PATH] = {};
    // Must outlive the dialog call, since the structure below only points into this string.
    const std::string filter = Filter("RVZ Files (*.RVZ)|*.RVZ|");
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = CanvasWindow();
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = file;
    dialog.nMaxFile = MAX_PATH;
    dialog.lpstrDefExt = "RVZ";
    // The user confirms replacing a file that exists.
    dialog.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    if (!::GetSaveFileNameA(&dialog))
        return true;
    // The reader keeps the file open: the graph goes first, and comes back
    // when the replay stays.
    CloseGraph();
    // Onto another drive the copy replaces the file only once it is whole,
    // so a failure leaves the old file (closing deletes the cut's own file
    // when it stays behind).
    if (!MoveFileInPlaceOf(m_recordings.back(), file)) {
        ::MessageBoxW(CanvasWindow(), LoadText(static_cast<UINT>(kErrMediaSaveFailed)).c_str(),
                      caption.c_str(), MB_OK);
        ::PostMessageW(m_hwnd, WM_REPLAY_OPEN, 0, 0);
        return false;
    }
    return true;
}

// Ends the replay without destroying the window: it releases the recording, deletes the working
// copies and tells the main dialog to return to Board mode.
void CReplayDlg::OnClose()
{
    if (!m_canvas)
        return;
    if (!SaveOffer())
        return;
    if (m_videoWindow && m_videoWindow->Handle()) {
        ::ShowWindow(m_videoWindow->Handle(), SW_HIDE);
        m_videoShown = false;
        m_videoWindow->SetVideoWindow(nullptr);
    }
    // Before DropCuts, as the newest cut may be the file the reader still holds.
    CloseGraph();
    DropCuts();
    if (m_mainDialog) {
        for (int i = 0; i < kBoardModePosts; ++i)
            ::PostMessageW(m_mainDialog, WM_COMMAND, kBoardModeCommand, 0);
    }
    UpdateControls();
}

void CReplayDlg::OnOpenOther()
{
    if (!SaveOffer())
        return;
    ::EnableWindow(m_hwnd, FALSE);
    char file[MAX_PATH] = {};
    const std::string filter = Filter("Record Files (*.RVZ)|*.RVZ|All Files (*.*)|*.*||");
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = CanvasWindow();
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = file;
    dialog.nMaxFile = MAX_PATH;
    // A null folder leaves the choice of the starting folder to the system.
    dialog.lpstrInitialDir = m_openFolder.empty() ? nullptr : m_openFolder.c_str();
    dialog.Flags = OFN_HIDEREADONLY;
    if (::GetOpenFileNameA(&dialog)) {
        Guarded([this, &file] {
            if (m_videoWindow->Handle()) {
                ::ShowWindow(m_videoWindow->Handle(), SW_HIDE);
                m_videoWindow->SetVideoWindow(nullptr);
            }
            // Cleared before the old graph goes and set again only after the new one is open, so a
            // failure in between leaves the dialog in the closed state.
            m_opened = false;
            // The chosen recording is the one that Cut, Undo and Save work
            // on from now on; the cuts of the one before go, as on Close.
            // The reader lets go of the file it holds first.
            m_graph.reset();
            DropCuts();
            // The chosen file becomes entry 0, the one that DropCuts and Undo never delete.
            m_recordings.assign(1, std::string(file));
            OpenGraph(file);
            m_canvas->ResetScreen();
            m_opened = true;
            if (m_hasVideo) {
                ::ShowWindow(m_videoWindow->Handle(), SW_SHOW);
                m_videoShown = true;
                RaiseVideo();
            }
        });
    }
    // Play returns at once while the flag is set. If opening failed, m_opened is false and Play
    // does nothing.
    m_playing = false;
    Play();
    UpdateControls();
    ::EnableWindow(m_hwnd, TRUE);
}

void CReplayDlg::DropCuts()
{
    // Starts at 1 to spare the user's recording. A failed deletion is only logged, so the
    // remaining copies are still dealt with.
    for (std::size_t i = 1; i < m_recordings.size(); ++i) {
        if (!CutWorkingCopies::Remove(m_recordings[i]))
            DebugPrint("Cannot delete the cut %s: %lu\n", m_recordings[i].c_str(),
                       static_cast<unsigned long>(::GetLastError()));
    }
    // Without the check, resizing an empty list would add an entry with an empty path.
    if (!m_recordings.empty())
        m_recordings.resize(1);
}

void CReplayDlg::ToggleVideo()
{
    if (!m_videoWindow->Handle())
        return;
    // Without a camera picture this is always false, so the command can only hide the window.
    const bool show = m_hasVideo && !m_videoShown;
    ::ShowWindow(m_videoWindow->Handle(), show ? SW_SHOW : SW_HIDE);
    m_videoShown = show;
    RaiseVideo();
}

void CReplayDlg::RaiseVideo()
{
    // Under Wine the X window of the host goes to the top of the screen over
    // the camera window it owns when the host is activated and when a
    // recording's renderer comes into the camera window, whatever the window
    // list says.
    // The camera window is topmost already: only leaving the band and coming
    // back stacks it above the host on the screen too.
    const HWND video = m_videoWindow ? m_videoWindow->Handle() : nullptr;
    if (!video || !m_videoShown || !::IsWindowVisible(video))
        return;
    // Position, size and activation are left alone, so the raise does not take the keyboard focus.
    const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    ::SetWindowPos(video, HWND_NOTOPMOST, 0, 0, 0, 0, flags);
    ::SetWindowPos(video, HWND_TOPMOST, 0, 0, 0, 0, flags);
}

void CReplayDlg::UpdateControls()
{
    if (!m_hwnd || !::IsWindow(m_hwnd))
        return;
    const auto show = [this](int id, bool shown) {
        if (const HWND item = Item(id)) {
            // This runs on every idle pass, so a window is shown or hidden only when its state
            // really differs.
            if ((::IsWindowVisible(item) != FALSE) != shown)
                ::ShowWindow(item, shown ? SW_SHOW : SW_HIDE);
            ::EnableWindow(item, shown);
        }
    };
    const auto enable = [this](int id, bool enabled) {
        if (const HWND item = Item(id); item && (::IsWindowEnabled(item) != FALSE) != enabled)
            ::EnableWindow(item, enabled);
    };
    // Exactly one of Play and Pause is visible at a time.
    show(IDC_REPLAY_PLAY, !m_playing);
    show(IDC_REPLAY_PAUSE, m_playing);
    enable(IDC_REPLAY_CUT, !m_playing);
    // More than one entry means there is at least one cut to undo.
    enable(IDC_REPLAY_UNDO, m_recordings.size() > 1);

    enable(IDC_REPLAY_CAMERA, m_hasVideo);
    enable(IDC_REPLAY_CLOSE, true);
    for (int id : kTrackbars)
        enable(id, m_opened);
    for (int id : kTimeTexts)
        enable(id, m_opened);
    for (int id : kSpins)
        enable(id, false);
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        if (kButtons[i].id == IDC_REPLAY_POINTER && m_buttons[i]->Handle())
            m_buttons[i]->SetSelected(m_canvas->IsPointerEnabled());
    }
}

// Runs work and turns whatever it throws into an error dialog followed by closing. The caller is
// not told of a failure and continues after the call, so it must rely on flags such as m_opened.
void CReplayDlg::Guarded(const std::function<void()>& work)
{
    std::optional<CApException> failure;
    try {
        work();
    } catch (...) {
        failure = ToApException(std::current_exception());
    }
    // Shown outside the catch block, so the modal dialog's message loop does not run while an
    // exception is still being handled.
    if (failure)
        ShowFailure(*failure);
}

void CReplayDlg::ShowFailure(const CApException& failure)
{
    DebugPrint("Replay failed: %d %s\n", static_cast<int>(failure.code), failure.message.c_str());
    CErrorDlg(static_cast<UINT>(failure.code), failure.message.c_str()).DoModal(CanvasWindow());
    // Posted after the dialog has been dismissed: a failure ends the replay, but still by way of
    // OnClose and its offer to save.
    PostClose();
}

void CReplayDlg::PostClose()
{
    // Sent as a command so that it is deferred like any other while a graph call is running.
    if (m_hwnd)
        ::PostMessageW(m_hwnd, WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
}

}  // namespace morvu
