// The main dialog's screen-capture mode, its two capture commands (the whole
// screen as a new page, a region pasted into the current page) and the
// preferences.
// The recording commands first: their socket headers go before windows.h.
#include "app/recording/CRecordingCommands.h"

#include "app/maindlg/CKMainDlg.h"

#include <optional>

#include "app/capture/CRegionCaptureWnd.h"
#include "app/prefs/CPreferenceSheet.h"
#include "uikit/resource/ResourceIds.h"
#include "uikit/system/DibUtils.h"
#include "app/startup/GlobalObjects.h"
#include "uikit/system/SystemUtils.h"
#include "uikit/ui/CMainWindowsDisabler.h"

namespace {

// Where the tool palette shows in screen-capture mode.
constexpr POINT kPalettePosition = {0, 703};
// Time for the other windows to repaint once ours are hidden.
constexpr DWORD kRepaintMs = 100;

class WaitCursor {
public:
    WaitCursor() : m_previous(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(m_previous); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    HCURSOR m_previous;
};

// Dispatches what waits in the queue. A quit request ends the pumping and
// is handed back, for the program's own loop to see.
std::optional<WPARAM> PumpWaitingMessages()
{
    MSG message;
    while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT)
            return message.wParam;
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
    }
    return std::nullopt;
}

class BitmapHolder {
public:
    explicit BitmapHolder(HBITMAP bitmap) : m_bitmap(bitmap) {}
    ~BitmapHolder()
    {
        if (m_bitmap)
            ::DeleteObject(m_bitmap);
    }
    BitmapHolder(const BitmapHolder&) = delete;
    BitmapHolder& operator=(const BitmapHolder&) = delete;
    HBITMAP& Get() { return m_bitmap; }

private:
    HBITMAP m_bitmap;
};

}  // namespace

void CKMainDlg::RouteCaptureCommands()
{
    auto& map = Messages();
    static constexpr UINT kAny = tamo::ui::MessageMap::kAnyCode;
    map.OnCommand(IDC_CAPTURE, kAny, [this](WORD, WORD, HWND) { OnCapture(IDC_CAPTURE); });
    map.OnCommand(ID_CAPTURE, kAny, [this](WORD, WORD, HWND) { OnCapture(ID_CAPTURE); });
    map.OnCommand(IDC_PALETTE_REGION, kAny, [this](WORD, WORD, HWND) { OnCapture(IDC_PALETTE_REGION); });
    map.OnCommand(ID_PREFERENCE, kAny, [this](WORD, WORD, HWND) { OnPreference(); });
}

void CKMainDlg::OnCaptureScreenMode()
{
    if (m_mode == MainMode::Window || m_mode == MainMode::CaptureScreen)
        return;
    // A running recording pauses; only the pause command resumes it.
    if (m_recordingCommands)
        m_recordingCommands->OnCaptureScreenMode();
    WaitCursor wait;
    m_mode = MainMode::CaptureScreen;
    // Board mode puts this style back when the mode ends.
    m_savedExStyle = ::GetWindowLongPtrW(m_hwnd, GWL_EXSTYLE);
    if (m_cornerPanel && m_cornerPanel->Handle()) {
        ::ShowWindow(m_cornerPanel->Handle(), SW_HIDE);
        m_boardCanvas->SetZoom(1);
    }
    ::ShowWindow(m_owner.Handle(), SW_HIDE);
    if (HWND bar = PreviewBarWindow())
        ::ShowWindow(bar, SW_HIDE);
    // Made at its first use: hidden until then, it would only slow the start.
    if (!m_toolPalette) {
        m_toolPalette = std::make_unique<CToolPaletteDlg>();
        m_toolPalette->Create(m_hwnd);
    }
    // Placed while hidden: it shows at its place, never first where it last was.
    if (m_toolPalette->Handle()) {
        ::SetWindowPos(m_toolPalette->Handle(), nullptr, kPalettePosition.x, kPalettePosition.y, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        ::ShowWindow(m_toolPalette->Handle(), SW_SHOW);
    }
}

void CKMainDlg::OnCapture(UINT id)
{
    // Let every window repaint without ours, so the capture shows the desktop.
    ::InvalidateRect(nullptr, nullptr, TRUE);
    ::Sleep(kRepaintMs);
    std::optional<WPARAM> quit = PumpWaitingMessages();

    RECT area = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    ::GetWindowRect(::GetDesktopWindow(), &area);
    RECT own = {};
    ::GetWindowRect(m_hwnd, &own);
    area.bottom -= own.bottom - own.top;
    BitmapHolder screenshot(CopyScreenToBitmap(area));

    if (!quit) {
        RunGuarded(GuardCodes::AsThrown, [&] {
            if (id == IDC_PALETTE_REGION)
                quit = CaptureRegion(screenshot.Get());
            else if (screenshot.Get()) {
                RefPtr<BoardPage> page = MakeRef<BoardPage>();
                page->SetBackgroundBitmap(screenshot.Get());
                m_document->InsertPagesChecked({page}, -1);
                DebugPrint("Page %d of %d\n", static_cast<int>(m_document->GetCurrentIndex() + 1),
                           static_cast<int>(m_document->GetPageCount()));
            }
        });
    }

    ::SendMessageW(m_hwnd, WM_COMMAND, MAKEWPARAM(IDC_BOARD_MODE, BN_CLICKED), 0);
    ::ShowWindow(m_hwnd, SW_SHOW);
    if (m_cornerPanel && m_cornerPanel->Handle() && m_boardCanvas->GetZoom() == 2)
        ShowCornerPanel();
    // The quit request met in a nested loop goes back to the program's loop,
    // once, now that no nested loop runs.
    if (quit)
        ::PostQuitMessage(static_cast<int>(*quit));
}

std::optional<WPARAM> CKMainDlg::CaptureRegion(HBITMAP& screenshot)
{
    CRegionCaptureWnd overlay;
    const RECT screen = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    if (!overlay.Create(m_hwnd, screen, L"", WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                        WS_EX_TOPMOST | WS_EX_TOOLWINDOW))
        return std::nullopt;
    RefPtr<BoardPage> page = m_document->GetCurrentPage();
    overlay.SetPage(page.Get(), screenshot);
    int32_t scrollX = 0;
    int32_t scrollY = 0;
    m_boardCanvas->GetScrollPos(scrollX, scrollY);
    overlay.SetScrollOffset(scrollX, scrollY);

    std::optional<WPARAM> quit;
    bool ended = false;
    overlay.Show(&ended);
    while (!ended) {
        MSG message;
        const BOOL got = ::GetMessageA(&message, nullptr, 0, 0);
        if (got == 0) {
            quit = message.wParam;
            break;
        }
        if (got < 0)
            break;
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
    }
    if (overlay.Changed())
        m_boardCanvas->Refresh(nullptr);
    ::ShowWindow(m_owner.Handle(), SW_SHOW);
    ::DestroyWindow(overlay.Handle());
    // Reported as a value, never thrown again: under Wine an exception thrown
    // right after window calls like these was unwound with a broken frame
    // register and crashed the program.
    if (std::exception_ptr failure = overlay.Failure())
        ShowFailure(ToApException(failure), GuardCodes::AsThrown);
    return quit;
}

void CKMainDlg::OnPreference()
{
    RunGuarded(GuardCodes::AsThrown, [this] {
        CMainWindowsDisabler disabled(m_hwnd, PreviewBarWindow());
        CPreferenceSheet sheet(Settings());
        if (sheet.DoModal(CanvasWindow()) == IDOK) {
            UpdateColorButtons();
            UpdateWidthButtons();
        }
    });
}
