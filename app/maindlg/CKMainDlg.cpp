// The recording commands first: their socket headers go before windows.h.
#include "app/recording/CRecordingCommands.h"

#include "app/maindlg/CKMainDlg.h"

#include "replay/dialog/CReplayDlg.h"

#include <cstdlib>
#include <cstring>
#include <optional>

#include "uikit/resource/ResourceIds.h"
#include "app/settings/AppSettings.h"
#include "app/startup/GlobalObjects.h"
#include "uikit/system/SystemUtils.h"
#include "uikit/ui/CErrorDlg.h"
#include "uikit/ui/CMainWindowsDisabler.h"
#include "board/stream/ApErrorCodes.h"
#include "platform/hook/PixelHooks.h"
#include "platform/ui/AppModule.h"
#include "platform/ui/DesktopToolbarRecord.h"

using tamo::ui::Message;
using tamo::ui::Module;

namespace {

constexpr UINT kActivateOwnerAfterCreateMs = 1000;

RECT DesktopRect()
{
    RECT desktop;
    ::GetWindowRect(GetDesktopWindow(), &desktop);
    return desktop;
}

int Height(const RECT& rect)
{
    return rect.bottom - rect.top;
}
int Width(const RECT& rect)
{
    return rect.right - rect.left;
}

// After a restack of the board, how often the screen is compared with it,
// how many times, and how many restacks the comparisons may make.
constexpr UINT kStackingLookMs = 200;
constexpr int kStackingLooks = 8;
constexpr int kStackingRestacks = 3;
// The board's points compared: a grid of this many columns and rows, and how
// far a colour on the screen may be from the board's own.
constexpr int kStackingGrid = 6;
constexpr int kColourTolerance = 12;

bool NearColour(COLORREF a, COLORREF b)
{
    return std::abs(GetRValue(a) - GetRValue(b)) <= kColourTolerance &&
           std::abs(GetGValue(a) - GetGValue(b)) <= kColourTolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= kColourTolerance;
}

// Whether the screen shows the window's own pixels at most of a grid of its
// points that no other window lies over in the window order. Under Wine the
// screen's pixels come from the X server, so this sees the X stacking, which
// a window manager or an activation can make differ from Wine's order.
bool ScreenShowsWindow(HWND window)
{
    RECT rect{};
    if (!::GetWindowRect(window, &rect) || Width(rect) <= 0 || Height(rect) <= 0)
        return true;
    HDC screen = ::GetDC(nullptr);
    HDC own = ::GetDC(window);
    int compared = 0;
    int differing = 0;
    if (screen && own) {
        for (int row = 1; row < kStackingGrid; ++row) {
            for (int column = 1; column < kStackingGrid; ++column) {
                const POINT at{rect.left + Width(rect) * column / kStackingGrid,
                               rect.top + Height(rect) * row / kStackingGrid};
                HWND shown = ::WindowFromPoint(at);
                if (!shown || ::GetAncestor(shown, GA_ROOT) != window)
                    continue;
                // Outside the window's own drawing (a child's place) there is
                // nothing to compare.
                const COLORREF drawn = ::GetPixel(own, at.x - rect.left, at.y - rect.top);
                const COLORREF seen = ::GetPixel(screen, at.x, at.y);
                if (drawn == CLR_INVALID || seen == CLR_INVALID)
                    continue;
                ++compared;
                if (!NearColour(drawn, seen))
                    ++differing;
            }
        }
    }
    if (own)
        ::ReleaseDC(window, own);
    if (screen)
        ::ReleaseDC(nullptr, screen);
    // A stroke or a repaint on its way to the screen differs in a few points;
    // another window over the board in most.
    return differing * 2 <= compared;
}

// Whether `upper` lies above `lower` in the window order.
bool LiesAbove(HWND upper, HWND lower)
{
    for (HWND window = ::GetWindow(lower, GW_HWNDPREV); window; window = ::GetWindow(window, GW_HWNDPREV))
        if (window == upper)
            return true;
    return false;
}

}  // namespace

CKMainDlg::CKMainDlg() : Dialog(IDD_MAINDLG)
{
    for (UINT id : CommandState::GovernedIds())
        m_updater.Govern(id, tamo::ui::kUpdateChildWindow | tamo::ui::kUpdateMenu);

    auto& map = Messages();
    map.Chain([this](Message& m) { return m_updater.ProcessWindowMessage(m); });
    map.OnMessage(WM_INITDIALOG, [this](Message&) { return OnInitDialog(); });
    map.OnMessage(WM_DESTROY, [this](Message&) {
        OnDestroy();
        return 0;
    });
    map.OnMessage(WM_ERASEBKGND,
                  [this](Message& m) { return OnEraseBkgnd(reinterpret_cast<HDC>(m.wParam)); });
    map.OnMessage(WM_ACTIVATE, [this](Message& m) {
        OnActivate(m.wParam);
        return 0;
    });
    // Enabled again after a modal box or dialog: whatever the box's closing
    // activated, the board comes back over its owner, once the other main
    // windows are enabled too.
    map.OnMessage(WM_ENABLE, [this](Message& m) {
        if (m.wParam)
            ::PostMessageW(m_hwnd, WM_TAMO_BOARD_TO_FRONT, 0, 0);
        return 0;
    });
    map.OnMessage(WM_SHOWWINDOW, [this](Message& m) {
        OnShowWindow(m.wParam != 0);
        return 0;
    });
    map.OnMessage(WM_TAMO_OPEN_BOARD_FILE, [this](Message&) {
        if (const auto path = TakeOpenFile(WM_TAMO_OPEN_BOARD_FILE))
            OnOpenBoardFile(*path);
        return 0;
    });
    map.OnMessage(WM_TAMO_OPEN_RECORDING, [this](Message&) {
        if (const auto path = TakeOpenFile(WM_TAMO_OPEN_RECORDING))
            OnOpenRecording(*path);
        return 0;
    });
    map.OnMessage(WM_TAMO_BOARD_TO_FRONT, [this](Message&) {
        BringBoardToFront();
        return 0;
    });
    map.OnMessage(WM_TAMO_APPBAR, [this](Message& m) {
        OnAppBarNotify(m.wParam);
        return 0;
    });
    map.OnCommand(IDCANCEL, [this](WORD, WORD, HWND) { OnExit(IDCANCEL); });
    map.OnCommand(ID_APP_EXIT, [this](WORD, WORD, HWND) { OnExit(ID_APP_EXIT); });
    RouteCommands();
}

CKMainDlg::~CKMainDlg()
{
    m_replay.reset();
    m_recordingCommands.reset();
    m_cornerPanel.reset();
    m_page.Reset();
    m_toolPalette.reset();
    m_previewBar.reset();
    m_canvas = nullptr;
    m_windowCanvas.reset();
    m_boardCanvas.reset();
    m_document.reset();
    if (m_background)
        DeleteObject(m_background);
    if (m_bigIcon)
        DestroyIcon(m_bigIcon);
    if (m_smallIcon)
        DestroyIcon(m_smallIcon);
}

HWND CKMainDlg::CreateMainWindow()
{
    if (!m_owner.Create())
        return nullptr;
    // The owner hides the desktop and never needs the keyboard: in Board
    // mode it hands its activation to the board at once.
    m_owner.SetActivationTarget([this] { return BoardToActivate(); });
    // Posted: the activation ends before the board is restacked.
    m_owner.SetActivatedHandler([this] {
        if (m_hwnd)
            ::PostMessageW(m_hwnd, WM_TAMO_BOARD_TO_FRONT, 0, 0);
    });
    HWND dialog = Create(m_owner.Handle());
    if (!dialog)
        ::DestroyWindow(m_owner.Handle());
    return dialog;
}

LRESULT CKMainDlg::OnInitDialog()
{
    if (HINSTANCE module = Module().FindResourceModule(MAKEINTRESOURCEW(IDB_MAIN_BACKGROUND), RT_BITMAP))
        m_background = static_cast<HBITMAP>(LoadImageW(module, MAKEINTRESOURCEW(IDB_MAIN_BACKGROUND),
                                                       IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));

    if (HINSTANCE module = Module().FindResourceModule(MAKEINTRESOURCEW(IDR_MAINFRAME), RT_GROUP_ICON)) {
        m_bigIcon =
            static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                          GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
        m_smallIcon =
            static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                          GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
        ::SendMessageW(m_hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_bigIcon));
        ::SendMessageW(m_hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_smallIcon));
    }

    if (tamo::ui::MessageLoop* loop = Module().GetMessageLoop()) {
        loop->AddMessageFilter(this);
        loop->AddIdleHandler(this);
    }
    m_updater.AddChildWindowContainer(m_hwnd);
    m_scaler.Scale(Module().FindResourceModule(MAKEINTRESOURCEW(IDD_MAINDLG), RT_DIALOG), m_hwnd, IDD_MAINDLG,
                   kLayoutDotsPerInch);
    InitToolbarButtons();
    m_accelerators = Module().LoadAccelerators(IDR_MAINFRAME);

    PlaceAtBottom(nullptr, SWP_NOZORDER | SWP_NOACTIVATE);

    m_boardCanvas = std::make_unique<CBoardCanvas>();
    m_windowCanvas = std::make_unique<CWindowCanvas>();
    const RECT screen = DesktopRect();
    m_boardCanvas->CreateCanvas(m_owner.Handle(), screen);
    // The annotation canvas stands alone: a topmost window owned by the
    // dialog would keep the docked dialog itself out of the topmost band.
    m_windowCanvas->CreateCanvas(nullptr);
    m_canvas = m_boardCanvas.get();
    PlaceBoardCanvas();
    m_boardCanvas->SetNotifyWindow(m_hwnd);
    m_windowCanvas->SetNotifyWindow(m_hwnd);
    m_windowCanvas->SetResetIntervalMs(Settings().m_annotationTimerMs > 0
                                           ? Settings().m_annotationTimerMs
                                           : CWindowCanvas::kDefaultResetIntervalMs);

    m_document = std::make_unique<BoardDocument>();
    m_document->Clear();
    m_page = m_document->GetCurrentPage();
    m_boardCanvas->SetPage(m_page);
    GiveWindowPageToCanvas();
    m_textTool = MakeRef<CTextHandler>();
    // Before this run's first desktop toolbar: a run that crashed or was
    // ended from outside left its toolbars' screen edges reserved.
    tamo::ui::DesktopToolbarRecord::RemoveLeftovers();
    CreatePreviewBar();

    m_mode = MainMode::Board;
    m_recordingCommands = std::make_unique<CRecordingCommands>(*this, Settings());
    m_recordingCommands->Create(m_hwnd);
    m_updater.SetAcceleratorBlocking(tamo::ui::AcceleratorBlocking::DisabledCommands);
    // In step with Board mode before the first showing, as the idle pass
    // keeps it later: that pass runs only while the program has the
    // foreground, and until then the canvas would have no tool for the mouse
    // input queued before it, and the template's "Board Mode" button would
    // show where "Window Mode" belongs.
    UpdateUIState();
    m_updater.UpdateChildWindows();

    ::ShowWindow(m_owner.Handle(), SW_SHOW);
    ::ShowWindow(m_boardCanvas->GetHwnd(), SW_SHOW);
    if (HWND bar = PreviewBarWindow())
        ::ShowWindow(bar, SW_SHOWNOACTIVATE);
    tamo::hook::ClearPixelWindowMode();
    StartTimer(IDT_ACTIVATE_OWNER, kActivateOwnerAfterCreateMs, [this] { OnActivateTimer(); });
    return TRUE;
}

RefPtr<BoardPage> CKMainDlg::GiveWindowPageToCanvas()
{
    RefPtr<BoardPage> windowPage = m_document->GetWindowPage();
    windowPage->SetScroll(0, 0);
    // Colour and alpha 0: erasing, Undo and Erase All paint the background,
    // and it must leave the desktop visible, not the board's key colour.
    windowPage->SetBackgroundColor(0);
    windowPage->SetAlpha(0);
    m_windowCanvas->SetPage(windowPage);
    return windowPage;
}

void CKMainDlg::OnDestroy()
{
    // The replay's host window has no owner: it goes with the replay.
    m_replay.reset();
    // The file is finished before the windows it records go.
    if (m_recordingCommands && m_recordingCommands->IsRecording())
        m_recordingCommands->OnStopRecording();
    UndockAppBar();
    if (m_cornerPanel && m_cornerPanel->Handle() && ::IsWindow(m_cornerPanel->Handle()))
        ::DestroyWindow(m_cornerPanel->Handle());
    if (tamo::ui::MessageLoop* loop = Module().GetMessageLoop()) {
        loop->RemoveMessageFilter(this);
        loop->RemoveIdleHandler(this);
    }
    m_updater.RemoveChildWindowContainer(m_hwnd);
    m_scaler.Restore();
    if (m_textTool)
        m_textTool->Reset();
    if (HWND bar = PreviewBarWindow(); bar && ::IsWindow(bar))
        ::DestroyWindow(bar);
    for (IDrawCanvas* canvas :
         {static_cast<IDrawCanvas*>(m_boardCanvas.get()), static_cast<IDrawCanvas*>(m_windowCanvas.get())}) {
        if (canvas && canvas->GetHwnd() && ::IsWindow(canvas->GetHwnd()))
            ::DestroyWindow(canvas->GetHwnd());
    }
    if (m_owner.Handle() && ::IsWindow(m_owner.Handle()))
        ::DestroyWindow(m_owner.Handle());
}

void CKMainDlg::PlaceAtBottom(HWND insertAfter, UINT flags)
{
    const RECT desktop = DesktopRect();
    RECT own;
    ::GetWindowRect(m_hwnd, &own);
    ::SetWindowPos(m_hwnd, insertAfter, desktop.left, desktop.bottom - Height(own), Width(desktop),
                   Height(own), flags);
}

LRESULT CKMainDlg::OnEraseBkgnd(HDC dc)
{
    if (!m_background)
        return 0;
    RECT area;
    if (GetClipBox(dc, &area) == NULLREGION || IsRectEmpty(&area)) {
        ::GetWindowRect(m_hwnd, &area);
        OffsetRect(&area, -area.left, -area.top);
    }
    PaintBackground(dc, area, POINT{0, 0});
    return 1;
}

void CKMainDlg::PaintBackground(HDC dc, const RECT& area, POINT origin)
{
    BITMAP info;
    if (!m_background || !GetObjectW(m_background, sizeof info, &info) || info.bmWidth <= 0 ||
        info.bmHeight <= 0)
        return;
    RECT window;
    ::GetWindowRect(m_hwnd, &window);
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ previous = SelectObject(source, m_background);
    for (int y = 0; y < Height(window); y += info.bmHeight) {
        for (int x = 0; x < Width(window); x += info.bmWidth) {
            const RECT tile = {x, y, x + info.bmWidth, y + info.bmHeight};
            RECT part;
            if (!IntersectRect(&part, &tile, &area))
                continue;
            BitBlt(dc, part.left + origin.x, part.top + origin.y, Width(part), Height(part), source,
                   part.left - x, part.top - y, SRCCOPY);
        }
    }
    SelectObject(source, previous);
    DeleteDC(source);
}

void CKMainDlg::OnActivate(WPARAM wParam)
{
    if (LOWORD(wParam) != WA_ACTIVE)
        return;
    IDrawCanvas* shown = m_mode == MainMode::Board    ? static_cast<IDrawCanvas*>(m_boardCanvas.get())
                         : m_mode == MainMode::Window ? static_cast<IDrawCanvas*>(m_windowCanvas.get())
                                                      : nullptr;
    // To the top without taking the activation: the dialog keeps the
    // foreground it was just given.
    if (shown && shown->GetHwnd())
        ::SetWindowPos(shown->GetHwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (m_docked) {
        APPBARDATA data = AppBarData();
        SHAppBarMessage(ABM_ACTIVATE, &data);
    }
}

HWND CKMainDlg::BoardToActivate() const
{
    // Not while a modal window of ours is up (the dialog is disabled then):
    // the activation is that window's.
    if (m_mode != MainMode::Board || !m_boardCanvas || !m_hwnd || !::IsWindowEnabled(m_hwnd))
        return nullptr;
    HWND canvas = m_boardCanvas->GetHwnd();
    return canvas && ::IsWindowVisible(canvas) ? canvas : nullptr;
}

void CKMainDlg::BringBoardToFront()
{
    // The full-screen owner window, once active, may lie over the board
    // canvas it owns: under Wine the X window of whatever is activated goes to
    // the top, and a window manager stacks a full-screen window as it likes.
    // The board canvas takes the activation and goes to the top of the
    // topmost band; the camera window is shown again above it (the preview
    // bar is the canvas's child and goes with it). The dialog lies beside the
    // canvas, never under it. While the dialog is disabled a modal window of
    // ours is up, and the board must not come over it.
    HWND canvas = BoardToActivate();
    if (!canvas)
        return;
    // Active or not, the canvas may lie under its owner: under Wine the
    // activation alone leaves the order as it is, and a closing box hands
    // the activation to the canvas after its owner has come up. Only then is
    // it restacked: raised otherwise it would come over the program's own
    // boxes and sheets, which lie above the owner but not above the canvas.
    const bool ownerActive = ::GetActiveWindow() == m_owner.Handle();
    const bool ownerAbove = LiesAbove(m_owner.Handle(), canvas);
    if (ownerActive)
        ::SetActiveWindow(canvas);
    // An active owner may lie over the canvas on the screen while it lies
    // under it in the window order (its activation raised it in the X server
    // or the window manager only): the canvas goes to the top in a way that
    // reaches the screen, not to where the order already has it.
    if (ownerActive || ownerAbove)
        RestackBoard(canvas);
    WatchBoardStacking();
}

void CKMainDlg::RestackOnTop(HWND window)
{
    // The window is topmost already: only leaving the band and coming back
    // stacks it above a topmost board on the screen too. (Under Wine a window
    // that is already first in the order is not restacked on the screen.)
    const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    ::SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, flags);
    ::SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, flags);
}

void CKMainDlg::RestackBoard(HWND canvas)
{
    // A move to the top of the order reaches the screen; a canvas that is the
    // first already leaves the band and comes back, which shows the owner
    // over it for a moment under a window manager.
    if (::GetWindow(canvas, GW_HWNDPREV))
        ::SetWindowPos(canvas, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    else
        RestackOnTop(canvas);
    RaiseCameraWindow();
}

void CKMainDlg::WatchBoardStacking()
{
    m_stackingLooksLeft = kStackingLooks;
    m_stackingRestacksLeft = kStackingRestacks;
    StartTimer(IDT_BOARD_STACKING, kStackingLookMs, [this] { OnBoardStackingTimer(); });
}

void CKMainDlg::OnBoardStackingTimer()
{
    // The screen may take the restack some time after the order did (a
    // window manager restacks when it gets to it), so the screen is looked at
    // a few times, and the board restacked while another window shows over
    // it. Never while a modal window of ours is up (a box owned by the canvas
    // disables the canvas alone).
    HWND canvas = BoardToActivate();
    if (!canvas || !::IsWindowEnabled(canvas) || --m_stackingLooksLeft < 0) {
        StopTimer(IDT_BOARD_STACKING);
        return;
    }
    if (ScreenShowsWindow(canvas) || m_stackingRestacksLeft <= 0)
        return;
    --m_stackingRestacksLeft;
    DebugPrint("The screen shows another window over the board: restacked again\n");
    RestackBoard(canvas);
}

void CKMainDlg::OnActivateTimer()
{
    StopTimer(IDT_ACTIVATE_OWNER);
    // Not over a modal box of ours (the dialog is disabled while one is up,
    // say for a file named at start that cannot be opened): the box keeps
    // the keyboard, and its closing gives the activation back.
    if (m_mode == MainMode::Board && ::IsWindowEnabled(m_hwnd))
        ::SetActiveWindow(m_owner.Handle());
    const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    if (m_mode == MainMode::Board) {
        // The board canvas goes into the topmost band first: moved there
        // second, it would lie under its owner on the screen in between.
        // Above its owner, it stays above it when the owner follows.
        if (m_boardCanvas && m_boardCanvas->GetHwnd())
            ::SetWindowPos(m_boardCanvas->GetHwnd(), HWND_TOPMOST, 0, 0, 0, 0, flags);
        ::SetWindowPos(m_owner.Handle(), HWND_TOPMOST, 0, 0, 0, 0, flags);
    }
    ::SetWindowPos(m_hwnd, HWND_TOPMOST, 0, 0, 0, 0, flags);
    if (m_mode == MainMode::Board)
        WatchBoardStacking();
}

bool CKMainDlg::PreTranslateMessage(MSG& message)
{
    if (!m_hwnd)
        return false;
    // The closed preview bar shows nothing at the board's edge: the board's
    // own pointer moves there open it.
    if (message.message == WM_MOUSEMOVE && m_previewBar && m_boardCanvas &&
        message.hwnd == m_boardCanvas->GetHwnd())
        m_previewBar->OnBoardPointerMove(message.wParam, message.lParam);
    if (m_accelerators && TranslateAcceleratorW(m_hwnd, m_accelerators, &message))
        return true;
    return IsDialogMessageW(m_hwnd, &message) != FALSE;
}

void CKMainDlg::OnIdle()
{
    HWND foreground = GetForegroundWindow();
    const bool otherThread =
        !foreground || GetWindowThreadProcessId(foreground, nullptr) != GetCurrentThreadId();
    if (otherThread && m_mode == MainMode::Board)
        return;
    UpdateUIState();
    m_updater.UpdateChildWindows();
}

void CKMainDlg::OnExit(UINT commandId)
{
    ::EnableWindow(m_hwnd, FALSE);
    if (OfferSave()) {
        ::DestroyWindow(m_hwnd);
        PostQuitMessage(static_cast<int>(commandId));
    }
    if (m_hwnd)
        ::EnableWindow(m_hwnd, TRUE);
}

bool CKMainDlg::OfferSave()
{
    if (!m_document || !m_document->IsModified())
        return true;
    CMainWindowsDisabler disabled(m_hwnd, PreviewBarWindow());
    const std::wstring caption = Module().LoadString(IDS_PRODUCT_NAME);
    const std::wstring text = Module().LoadString(IDS_BOARD_MODIFIED);
    const int answer = ::MessageBoxW(CanvasWindow(), text.c_str(), caption.c_str(), MB_YESNOCANCEL);
    RaiseBoardCanvas();
    if (answer == IDYES)
        return ::SendMessageA(m_hwnd, WM_COMMAND, ID_FILE_SAVE, 0) != 0;
    return answer == IDNO;
}

void CKMainDlg::PostOpenFile(UINT message, std::string path)
{
    m_openFile.emplace(message, std::move(path));
    if (!::PostMessageW(m_hwnd, message, 0, 0))
        m_openFile.reset();
}

std::optional<std::string> CKMainDlg::TakeOpenFile(UINT message)
{
    if (!m_openFile || m_openFile->first != message)
        return std::nullopt;
    std::string path = std::move(m_openFile->second);
    m_openFile.reset();
    return path;
}

void CKMainDlg::OnOpenBoardFile(const std::string& file)
{
    DebugPrint("Open board file: %s\n", file.c_str());
    RunGuarded(GuardCodes::BoardFile, [&] { OpenBoard(file, true); });
}

void CKMainDlg::OnOpenRecording(const std::string& file)
{
    DebugPrint("Open recording: %s\n", file.c_str());
    if (m_mode == MainMode::Replay || (m_recordingCommands && m_recordingCommands->IsRecording()))
        return;
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    if (m_recordingCommands)
        m_recordingCommands->DropCameraPreview();
    StartReplay(file);
}

void CKMainDlg::RunGuarded(GuardCodes codes, const std::function<void()>& work)
{
    // The box is shown after the handler has left: no modal loop runs while
    // an exception is being handled.
    std::optional<CApException> failure;
    try {
        work();
    } catch (const CApException& e) {
        failure = e;
    } catch (...) {
        failure = ToApException(std::current_exception());
    }
    if (failure)
        ShowFailure(*failure, codes);
}

void CKMainDlg::ShowFailure(const CApException& failure, GuardCodes codes)
{
    DebugPrint("Command failed: %d %s\n", static_cast<int>(failure.code), failure.message.c_str());
    CMainWindowsDisabler disabled(m_hwnd, PreviewBarWindow());
    CErrorDlg box(static_cast<UINT>(ShownErrorCode(failure, codes)), failure.message.c_str());
    box.DoModal(CanvasWindow());
}

void CKMainDlg::NotAvailable(const char* command)
{
    ShowFailure(CApException(kErrSystemInternal, std::string(command) + " is not available in this version."),
                GuardCodes::AsThrown);
}

HWND CKMainDlg::CanvasWindow()
{
    HWND window = m_canvas ? m_canvas->GetHwnd() : nullptr;
    return window && ::IsWindowVisible(window) ? window : m_hwnd;
}

void CKMainDlg::OnShowWindow(bool shown)
{
    if (m_reparenting)
        return;
    if (m_canvas)
        m_canvas->Show(shown ? SW_SHOW : SW_HIDE);
    if (HWND bar = PreviewBarWindow())
        ::ShowWindow(bar, shown && m_mode == MainMode::Board ? SW_SHOW : SW_HIDE);
}

void CKMainDlg::PlaceBoardCanvas()
{
    if (!m_boardCanvas)
        return;
    const RECT desktop = DesktopRect();
    RECT own;
    ::GetWindowRect(m_hwnd, &own);
    m_boardCanvas->Move(desktop.left, desktop.top, Width(desktop),
                        desktop.bottom - Height(own) - desktop.top);
}

void CKMainDlg::CreatePreviewBar()
{
    m_previewBar = std::make_unique<CPreviewBar>();
    if (!m_previewBar->Create(m_boardCanvas->GetHwnd())) {
        DebugPrint("The preview bar could not be made.\n");
        m_previewBar.reset();
        return;
    }
    m_previewBar->SetPageSelectedCallback([this](int32_t index) { OnPageSelected(index); });
    m_previewBar->SetNotifyWindow(m_hwnd);
    m_previewBar->SetDocument(m_document.get());
}

void CKMainDlg::OnPageSelected(int32_t index)
{
    m_document->SelectPage(index);
    ShowCurrentPage();
}
