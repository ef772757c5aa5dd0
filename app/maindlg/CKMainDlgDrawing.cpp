// The main dialog's drawing commands: tools and pens with their cursors, the
// colour and width slots, pages (forwarded to a running slide show in Window
// mode), undo, erase all, the magnifier and the canvas's right button.
#include "app/maindlg/CKMainDlg.h"

#include <string_view>

#include "app/maindlg/DrawingCommands.h"
#include "uikit/resource/ResourceIds.h"
#include "app/settings/AppSettings.h"
#include "app/startup/GlobalObjects.h"
#include "uikit/system/SystemUtils.h"
#include "uikit/ui/CMainWindowsDisabler.h"
#include "app/prefs/PenColorChoice.h"
#include "uikit/ui/CThicknessDlg.h"
#include "board/canvas/CanvasIds.h"
#include "board/pens/DrawPenRegistry.h"
#include "board/tools/ToolRegistry.h"
#include "platform/ui/AppModule.h"

namespace dc = drawing_commands;
using tamo::ui::Module;

namespace {

// The slide show's key messages: repeat count 1, the key's scan code and the
// extended-key bit; key-up adds the previous-state and transition bits.
constexpr LPARAM kPageUpDownBits = 0x01490001;
// The key-up value is the key-down value 0x01490001 with bits 30 and 31 set, giving 0xC1490001. A
// 32-bit LPARAM is signed and cannot hold that as a positive number, hence the unsigned literal
// and the cast.
constexpr LPARAM kPageUpUpBits = static_cast<LPARAM>(0xC1490001u);
constexpr LPARAM kPageDownDownBits = 0x01510001;
constexpr LPARAM kPageDownUpBits = static_cast<LPARAM>(0xC1510001u);

constexpr int kCornerPanelX = 0;
constexpr int kCornerPanelY = 668;

// Shows the wait cursor for as long as it lives.
class WaitCursor {
public:
    WaitCursor() : m_previous(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
    // Runs on every way out of the scope, so the early returns of OnPage to the slide show also
    // put the earlier cursor back.
    ~WaitCursor() { SetCursor(m_previous); }
    // A copy would put the previous cursor back a second time, at the wrong moment.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    HCURSOR m_previous;
};

// Stores the first descendant that has WS_VISIBLE in the HWND that `found` points to, and ends the
// enumeration by returning FALSE. Only the window's own style bit is tested, not whether its
// parents are visible. With no match the caller's HWND stays as it was, so the caller must set it
// to null first.
BOOL CALLBACK FindVisibleChildProc(HWND child, LPARAM found)
{
    if (::GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE) {
        *reinterpret_cast<HWND*>(found) = child;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

// Only records the choice and changes the cursor; the canvas gets the tool and pen when
// HandToolAndPenToCanvas next runs and sees the two flags. The pen is replaced by the one that
// belongs to the tool, so the pen flag must be set too.
void CKMainDlg::OnTool(int id)
{
    m_toolId = id;
    m_toolChanged = true;
    m_penChanged = true;
    m_penId = dc::PenForTool(id);
    // Outside Board mode the tool's own id serves as the cursor's resource id.
    SetBoardCursor(m_mode == MainMode::Board ? dc::BoardCursorForTool(id) : id);
}

// A pen kind implies handwriting, so any other tool is dropped. The tool is set here directly and
// not through OnTool, which would overwrite the pen just chosen with the tool's default one.
void CKMainDlg::OnPenKind(int id)
{
    m_penId = id;
    m_penChanged = true;
    if (m_toolId != IDC_TOOL_HANDWRITE) {
        m_toolId = IDC_TOOL_HANDWRITE;
        m_toolChanged = true;
    }
    if (m_mode == MainMode::Board)
        SetBoardCursor(dc::BoardCursorForPen(id));
}

// The class cursor is what Windows restores as the mouse moves over the canvas, while SetCursor
// makes the change visible at once, before any mouse move. Setting just one would show the new
// cursor late or lose it again.
void CKMainDlg::SetBoardCursor(int cursorId)
{
    HINSTANCE module = Module().GetResourceInstance();
    HCURSOR cursor = LoadCursorW(module ? module : GetModuleHandleW(nullptr), MAKEINTRESOURCEW(cursorId));
    if (m_boardCanvas && m_boardCanvas->GetHwnd())
        ::SetClassLongPtrW(m_boardCanvas->GetHwnd(), GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(cursor));
    if (cursor)
        ::SetCursor(cursor);
}

// No changed flag is needed: HandToolAndPenToCanvas reads the slot's colour on every call. An id
// that maps to no slot leaves the selection alone.
void CKMainDlg::OnColorSlot(int id)
{
    if (const auto slot = dc::ColorSlotForCommand(id))
        m_colorSlot = *slot;
}

void CKMainDlg::OnWidthSlot(int id)
{
    if (const auto slot = dc::WidthSlotForCommand(id))
        m_widthSlot = *slot;
}

void CKMainDlg::OnColorMenu(int id)
{
    const auto slot = dc::ColorSlotForCommand(id);
    if (!slot)
        return;
    // Selected before the picker opens, so the slot stays selected even when the picker is
    // cancelled.
    m_colorSlot = *slot;
    RunGuarded(GuardCodes::AsThrown, [&] {
        CMainWindowsDisabler disabled(m_hwnd, PreviewBarWindow());
        if (m_boardCanvas->GetHwnd())
            ::SetActiveWindow(m_boardCanvas->GetHwnd());
        // The picker is a child of the canvas the pen draws on.
        const HWND parent = m_boardCanvas->GetHwnd() ? m_boardCanvas->GetHwnd() : m_hwnd;
        if (ChoosePenColor(parent, GetDlgItem(id), Settings(), *slot))
            GiveStrip(static_cast<UINT>(id), MakeColorBitmap(Settings().m_penColors[*slot]));
    });
}

void CKMainDlg::OnThicknessMenu(int id)
{
    const auto slot = dc::WidthSlotForCommand(id);
    if (!slot)
        return;
    m_widthSlot = *slot;
    RunGuarded(GuardCodes::AsThrown, [&] {
        RECT button{};
        ::GetWindowRect(GetDlgItem(id), &button);
        CThicknessDlg dialog(static_cast<int>(Settings().m_penWidths[*slot]), button.left, button.top);
        INT_PTR result;
        {
            // This inner block ends the disabler's life as soon as the dialog has closed, before
            // the settings are saved and the button gets its new strip.
            CMainWindowsDisabler disabled(m_hwnd, PreviewBarWindow());
            result = dialog.DoModal(CanvasWindow());
        }
        // A width typed outside the strips' range keeps the slot as it was.
        const int width = dialog.Width();
        if (result != IDOK || width < CThicknessDlg::kMinWidth || width > CThicknessDlg::kMaxWidth)
            return;
        Settings().m_penWidths[*slot] = static_cast<std::uint32_t>(width);
        Settings().Save();
        GiveStrip(static_cast<UINT>(id), LoadWidthBitmap(width));
    });
}

// Returns the window that should get the keys: the first visible descendant of the show's
// top-level window, or that window itself when it has none. Null means no show is running.
HWND CKMainDlg::FindSlideShowWindow()
{
    HWND show = ::FindWindowW(L"screenClass", nullptr);
    if (!show)
        return nullptr;
    HWND child = nullptr;
    ::EnumChildWindows(show, FindVisibleChildProc, reinterpret_cast<LPARAM>(&child));
    return child ? child : show;
}

void CKMainDlg::ForwardPageKeyToSlideShow(UINT virtualKey, LPARAM downBits, LPARAM upBits)
{
    // Drawings made over the old slide would otherwise stay on top of the next one. They are
    // erased before the search, so they go even when no show is found.
    RefPtr<BoardPage> windowPage = m_document->GetWindowPage();
    windowPage->EraseAll();
    m_canvas->Refresh(nullptr);
    HWND show = FindSlideShowWindow();
    if (!show)
        return;
    ::SetFocus(show);
    ::SetForegroundWindow(show);
    ::PostMessageW(show, WM_KEYDOWN, virtualKey, downBits);
    ::PostMessageW(show, WM_KEYUP, virtualKey, upBits);
}

void CKMainDlg::OnPage(int id)
{
    WaitCursor wait;
    // While this holds, page up and down return early with the keys forwarded, so the board's
    // current page does not move. The other page commands still act on the board document.
    const bool slideShow = m_slideShow && m_mode != MainMode::Board;
    BoardDocument& doc = *m_document;
    switch (id) {
        case IDC_PAGE_UP:
            if (slideShow)
                return ForwardPageKeyToSlideShow(VK_PRIOR, kPageUpDownBits, kPageUpUpBits);
            // Paging past either end adds a page only if the end page has been modified, so
            // repeated presses do not pile up blank pages. On a modified first page, page up
            // inserts at index 0 and the old first page becomes the second.
            if (!doc.IsFirstPage())
                doc.PrevPage();
            else if (doc.GetCurrentPage()->IsModified())
                doc.NewPage(0);
            break;
        case IDC_PAGE_DOWN:
            if (slideShow)
                return ForwardPageKeyToSlideShow(VK_NEXT, kPageDownDownBits, kPageDownUpBits);
            if (!doc.IsLastPage())
                doc.NextPage();
            else if (doc.GetCurrentPage()->IsModified())
                doc.NewPage(-1);
            break;
        case IDC_PAGE_MOVE_UP:
            doc.MovePageUp();
            break;
        case IDC_PAGE_MOVE_DOWN:
            doc.MovePageDown();
            break;
        case IDC_NEW_PAGE:
            // Directly behind the current page: with index 2 current, the new page is asked for at
            // index 3.
            doc.NewPage(doc.GetCurrentIndex() + 1);
            break;
        case IDC_DELETE_PAGE:
            doc.DeleteCurrentPage();
            // The document reports no removal: the thumbnails are made again.
            if (m_previewBar)
                m_previewBar->Reload();
            break;
        default:
            break;
    }
    ShowCurrentPage();
    DebugPrint("Page %d of %d\n", static_cast<int>(doc.GetCurrentIndex() + 1),
               static_cast<int>(doc.GetPageCount()));
}

void CKMainDlg::ShowCurrentPage()
{
    RefPtr<BoardPage> current = m_document->GetCurrentPage();
    // In Window mode the dialog keeps drawing on the window page.
    if (m_mode == MainMode::Board)
        m_page = current;
    // The board canvas follows the document in every mode, while the notification goes to
    // whichever canvas is in use.
    m_boardCanvas->SetPage(current);
    m_canvas->NotifyChanged(PageResetReason::PageChanged);
}

void CKMainDlg::OnUndo()
{
    if (!m_page)
        return;
    // Undo fills in the area it touched, and only that is passed on for repainting. m_page is the
    // page being drawn on, so in Window mode this undoes annotations, not board strokes.
    RECT changed{};
    m_page->Undo(&changed);
    m_canvas->Refresh(&changed);
}

// Annotations in Window mode go without a question; in the other modes the user must confirm
// before the board's current page is erased.
void CKMainDlg::OnEraseAll()
{
    const std::wstring caption = Module().LoadString(IDS_PRODUCT_NAME);
    const std::wstring text = Module().LoadString(IDS_ERASE_ALL_QUESTION);
    CMainWindowsDisabler disabled(m_hwnd, PreviewBarWindow());
    if (m_mode == MainMode::Window) {
        m_document->GetWindowPage()->EraseAll();
    } else {
        if (::MessageBoxW(m_canvas->GetHwnd(), text.c_str(), caption.c_str(), MB_YESNO) != IDYES)
            return;
        m_document->GetCurrentPage()->EraseAll();
    }
    m_canvas->Refresh(nullptr);
}

void CKMainDlg::ShowCornerPanel()
{
    if (!m_cornerPanel)
        m_cornerPanel = std::make_unique<CCornerPanelDlg>();
    // The object can outlive its window, so the handle is checked as well and the window is made
    // again when it is gone.
    if (!m_cornerPanel->Handle() || !::IsWindow(m_cornerPanel->Handle())) {
        m_cornerPanel->SetNotifyWindow(m_hwnd);
        if (!m_cornerPanel->Create(m_boardCanvas->GetHwnd()))
            return;
    }
    ::ShowWindow(m_cornerPanel->Handle(), SW_SHOW);
    ::SetWindowPos(m_cornerPanel->Handle(), HWND_TOP, kCornerPanelX, kCornerPanelY, 0, 0, SWP_NOSIZE);
}

// Toggles between zoom 1 and 2, with the corner panel shown only while enlarged.
void CKMainDlg::OnMagnifier()
{
    if (m_boardCanvas->GetZoom() == 1) {
        ShowCornerPanel();
        m_boardCanvas->SetZoom(2);
        return;
    }
    if (m_cornerPanel && m_cornerPanel->Handle())
        ::ShowWindow(m_cornerPanel->Handle(), SW_HIDE);
    m_boardCanvas->SetZoom(1);
}

void CKMainDlg::OnPanelScroll(WPARAM corner)
{
    // Corners are numbered 0 to 3. WPARAM is unsigned, so this one comparison also rejects a
    // negative number sent as a corner.
    if (!m_page || corner > 3)
        return;
    int32_t width = 0;
    int32_t height = 0;
    m_page->GetSize(width, height);
    RECT client{};
    ::GetClientRect(m_boardCanvas->GetHwnd(), &client);
    const auto at = dc::CornerScroll(static_cast<int>(corner), m_boardCanvas->GetZoom(), width, height,
                                     client.right - client.left, client.bottom - client.top);
    if (!at)
        return;
    m_boardCanvas->SetScrollPos(at->x, at->y);
    DebugPrint("Board scrolled to %d, %d (page %d x %d)\n", static_cast<int>(at->x), static_cast<int>(at->y),
               static_cast<int>(width), static_cast<int>(height));
}

// Toggles the eraser: with handwriting selected, the first click remembers it and picks the
// eraser, and the second brings it back. If the eraser was picked from the toolbar instead, the
// click returns to the tool remembered last, which is handwriting at the start.
void CKMainDlg::OnCanvasRightButton(WPARAM button)
{
    if (button != kCanvasRightButton)
        return;
    if (m_toolId == IDC_TOOL_ERASER) {
        OnTool(m_previousTool);
        return;
    }
    m_previousTool = m_toolId;
    OnTool(IDC_TOOL_ERASER);
}

void CKMainDlg::OnToggleCanvas()
{
    m_canvasShown = !m_canvasShown;
    m_canvas->Show(m_canvasShown ? SW_SHOW : SW_HIDE);
}

// SendMessage returns only after the mode command has been handled, so the dialog is shown after
// the switch.
void CKMainDlg::OnReturnToBoardMode()
{
    ::SendMessageW(m_hwnd, WM_COMMAND, MAKEWPARAM(IDC_BOARD_MODE, BN_CLICKED), 0);
    ::ShowWindow(m_hwnd, SW_SHOW);
}

void CKMainDlg::HandToolAndPenToCanvas()
{
    if (m_toolChanged) {
        const char* name = dc::KindName(m_toolId);
        RefPtr<IDrawTool> tool;
        // The null test must come first, since building a string_view from a null pointer is
        // undefined.
        if (name && std::string_view(name) == CTextHandler::kToolName)
            tool = m_textTool;
        else
            tool = ToolRegistry::Instance().GetTool(name);
        // An id without a registered tool keeps the tool the canvas has.
        if (tool) {
            m_canvas->SetTool(tool.Get());
            if (tool.Get() == m_textTool.Get())
                m_textTool->SetOwnerWindow(WindowFromDC(m_canvas->GetDrawDC2()));
        }
        // Cleared even when no tool was found, so an unknown id is not looked up again on each
        // call.
        m_toolChanged = false;
    }
    if (m_penChanged) {
        if (RefPtr<IDrawPen> pen = DrawPenRegistry::Instance().CreatePen(dc::KindName(m_penId)))
            m_canvas->SetPen(pen.Get());
        m_penChanged = false;
    }
    // Sent on every call, because the slot handlers and the colour and width dialogs set no flag.
    m_canvas->SetPenColor(Settings().m_penColors[m_colorSlot]);
    m_canvas->SetPenWidth(static_cast<int>(Settings().m_penWidths[m_widthSlot]));
}
