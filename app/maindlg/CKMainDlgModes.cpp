// The main dialog's modes and its desktop-toolbar docking.
// The recording commands first: their socket headers go before windows.h.
#include "app/recording/CRecordingCommands.h"

#include "app/maindlg/CKMainDlg.h"
#include "replay/dialog/CReplayDlg.h"

#include "uikit/resource/ResourceIds.h"
#include "platform/hook/PixelHooks.h"
#include "platform/ui/DesktopToolbarRecord.h"

namespace {

// Shows the wait cursor for as long as it lives.
class WaitCursor {
public:
    WaitCursor() : m_previous(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(m_previous); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    HCURSOR m_previous;
};

// The dialog's entry in the record of the program's desktop toolbars.
const tamo::ui::DesktopToolbarRecord kToolbarRecord(L"Main dialog");

// Paints the window and its children now: what follows may hold the message
// loop for a while, and the screen would show stale pixels meanwhile.
void PaintNow(HWND window)
{
    ::RedrawWindow(window, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

// Puts what was just painted on the screen before the slower steps that
// follow: under Wine a window's pixels reach the X server only when its
// thread waits for messages. No message is taken from the queue here.
void ShowPaintedNow()
{
    ::GdiFlush();
    ::MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_ALLINPUT, 0);
}

int DialogHeight(HWND dialog)
{
    RECT own;
    ::GetWindowRect(dialog, &own);
    return own.bottom - own.top;
}

}  // namespace

APPBARDATA CKMainDlg::AppBarData() const
{
    APPBARDATA data = {};
    data.cbSize = sizeof data;
    data.hWnd = m_hwnd;
    data.uCallbackMessage = WM_TAMO_APPBAR;
    data.uEdge = ABE_BOTTOM;
    return data;
}

void CKMainDlg::DockAppBar()
{
    if (m_docked)
        return;
    APPBARDATA data = AppBarData();
    if (!SHAppBarMessage(ABM_NEW, &data))
        return;
    kToolbarRecord.Registered(m_hwnd);
    m_docked = true;
    const int height = DialogHeight(m_hwnd);
    data.rc = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SHAppBarMessage(ABM_QUERYPOS, &data);
    data.rc.top = data.rc.bottom - height;
    data.rc.bottom = data.rc.top + height;
    SHAppBarMessage(ABM_SETPOS, &data);
    ::MoveWindow(m_hwnd, data.rc.left, data.rc.top, data.rc.right - data.rc.left,
                 data.rc.bottom - data.rc.top, TRUE);
}

void CKMainDlg::UndockAppBar()
{
    if (!m_docked)
        return;
    APPBARDATA data = AppBarData();
    data.lParam = FALSE;
    SHAppBarMessage(ABM_SETAUTOHIDEBAR, &data);
    SHAppBarMessage(ABM_REMOVE, &data);
    kToolbarRecord.Removed();
    PlaceAtBottom(HWND_NOTOPMOST, SWP_NOACTIVATE);
    m_docked = false;
}

void CKMainDlg::OnAppBarNotify(WPARAM notification)
{
    APPBARDATA data = AppBarData();
    const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    switch (notification) {
        case ABN_STATECHANGE: {
            const UINT_PTR state = SHAppBarMessage(ABM_GETSTATE, &data);
            ::SetWindowPos(m_hwnd, (state & ABS_ALWAYSONTOP) ? HWND_TOPMOST : HWND_BOTTOM, 0, 0, 0, 0, flags);
            break;
        }
        case ABN_POSCHANGED: {
            const int height = DialogHeight(m_hwnd);
            const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
            PlaceAppBar({0, screenHeight - height, GetSystemMetrics(SM_CXSCREEN), screenHeight}, ABE_BOTTOM);
            break;
        }
        default:
            break;
    }
}

void CKMainDlg::PlaceAppBar(RECT rect, UINT edge)
{
    APPBARDATA data = AppBarData();
    data.uEdge = edge;
    int thickness;
    if (edge == ABE_TOP || edge == ABE_BOTTOM) {
        rect.left = 0;
        rect.right = GetSystemMetrics(SM_CXSCREEN);
        thickness = rect.bottom - rect.top;
    } else {
        rect.top = 0;
        rect.bottom = GetSystemMetrics(SM_CYSCREEN);
        thickness = rect.right - rect.left;
    }
    data.rc = rect;
    SHAppBarMessage(ABM_QUERYPOS, &data);
    switch (edge) {
        case ABE_TOP:
            data.rc.bottom = data.rc.top + thickness;
            break;
        case ABE_BOTTOM:
            data.rc.top = data.rc.bottom - thickness;
            break;
        case ABE_LEFT:
            data.rc.right = data.rc.left + thickness;
            break;
        default:
            data.rc.left = data.rc.right - thickness;
            break;
    }
    SHAppBarMessage(ABM_SETPOS, &data);
    ::MoveWindow(m_hwnd, data.rc.left, data.rc.top, data.rc.right - data.rc.left,
                 data.rc.bottom - data.rc.top, TRUE);
}

void CKMainDlg::Reparent(HWND parent)
{
    // Wine hides the dialog and shows it again: its canvases would follow,
    // and the annotation canvas's tiles cost seconds each way.
    m_reparenting = true;
    ::SetParent(m_hwnd, parent);
    m_reparenting = false;
}

void CKMainDlg::OnWindowMode()
{
    tamo::hook::SetPixelWindowMode();
    if (m_mode == MainMode::Window)
        return;
    RunGuarded(GuardCodes::AsThrown, [this] {
        WaitCursor wait;
        if (m_cornerPanel && m_cornerPanel->Handle())
            ::ShowWindow(m_cornerPanel->Handle(), SW_HIDE);
        m_savedExStyle = ::GetWindowLongPtrW(m_hwnd, GWL_EXSTYLE);
        ::SetWindowLongPtrW(m_hwnd, GWL_EXSTYLE, m_savedExStyle | WS_EX_APPWINDOW | WS_EX_TOOLWINDOW);
        DockAppBar();
        Reparent(nullptr);
        ::SetWindowPos(m_hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        // The toolbar's new top-level window on the screen before the
        // annotation canvas, whose first sizing makes its surface.
        PaintNow(m_hwnd);
        ShowPaintedNow();
        m_mode = MainMode::Window;
        m_page = m_document->GetWindowPage();
        m_canvas = m_windowCanvas.get();
        m_boardCanvas->Show(SW_HIDE);
        ::ShowWindow(m_owner.Handle(), SW_HIDE);
        if (HWND bar = PreviewBarWindow())
            ::ShowWindow(bar, SW_HIDE);
        RECT own;
        ::GetWindowRect(m_hwnd, &own);
        m_windowCanvas->Move(own.left, 0, own.right - own.left, own.top);
        m_windowCanvas->Show(SW_SHOW);
        ::SetFocus(m_windowCanvas->GetHwnd());
        m_toolChanged = true;
        m_penChanged = true;
        HandToolAndPenToCanvas();
        ResetButtonBackgrounds();
        m_canvas->NotifyChanged(PageResetReason::PageChanged);
    });
    if (m_mode == MainMode::Window && m_recordingCommands)
        m_recordingCommands->OnWindowMode();
}

// Guarded like the other commands: an exception here would otherwise leave
// the message loop.
void CKMainDlg::OnBoardMode()
{
    tamo::hook::ClearPixelWindowMode();
    if (m_mode == MainMode::Board)
        return;
    RunGuarded(GuardCodes::AsThrown, [this] {
        WaitCursor wait;
        if (m_boardCanvas->GetZoom() == 2)
            ShowCornerPanel();
        UndockAppBar();
        Reparent(m_owner.Handle());
        ::SetWindowLongPtrW(m_hwnd, GWL_EXSTYLE, m_savedExStyle);
        m_mode = MainMode::Board;
        m_page = m_document->GetCurrentPage();
        m_boardCanvas->SetPage(m_page);
        m_canvas = m_boardCanvas.get();
        m_canvas->NotifyChanged(PageResetReason::PageChanged);
        m_replay.reset();
        // The owner first, then what it owns, as at start: a window manager
        // keeps a window above its owner only when the owner was mapped
        // before it; mapped after, the full-screen owner covers the board.
        ::ShowWindow(m_owner.Handle(), SW_SHOW);
        m_boardCanvas->Show(SW_SHOW);
        // The board and the toolbar painted, on top and on the screen before
        // the annotation canvas goes: hiding its ink tiles and the canvas
        // takes the window system (and a window manager) a while, and the
        // board covers them meanwhile.
        PaintNow(m_boardCanvas->GetHwnd());
        ::SetWindowPos(m_boardCanvas->GetHwnd(), HWND_TOPMOST, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        ShowPaintedNow();
        ::ShowWindow(m_hwnd, SW_SHOW);
        PaintNow(m_hwnd);
        ShowPaintedNow();
        if (HWND bar = PreviewBarWindow())
            ::ShowWindow(bar, SW_SHOW);
        m_windowCanvas->Show(SW_HIDE);
        ::SetActiveWindow(m_owner.Handle());
        m_toolChanged = true;
        m_penChanged = true;
        HandToolAndPenToCanvas();
        ResetButtonBackgrounds();
        StartTimer(IDT_ACTIVATE_OWNER, kActivateOwnerAfterBoardModeMs, [this] { OnActivateTimer(); });
    });
    if (m_mode == MainMode::Board && m_recordingCommands)
        m_recordingCommands->OnBoardMode();
}
