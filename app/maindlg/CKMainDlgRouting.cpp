// The main dialog's message and command routing. The command-state updater
// is chained first (in the constructor): it swallows an accelerator whose
// command is disabled.
#include "app/maindlg/CKMainDlg.h"

#include "uikit/resource/ResourceIds.h"
#include "board/canvas/CanvasIds.h"

using tamo::ui::Message;

namespace {

// The preview bar toggles between slid out and in on this message.
constexpr UINT kPreviewBarToggleMessage = 0x8003;

}  // namespace

// Fills the dialog's message table, ending with the file, recording and capture groups. The
// handlers capture this, so they must not run after the dialog is destroyed.
void CKMainDlg::RouteCommands()
{
    auto& map = Messages();
    map.OnMessage(WM_TAMO_PANEL_SCROLL, [this](Message& m) {
        OnPanelScroll(m.wParam);
        return 0;
    });
    map.OnMessage(kCanvasNotifyMessage, [this](Message& m) {
        OnCanvasRightButton(m.wParam);
        return 0;
    });

    // Slot buttons: a click chooses the slot, a right click edits it.
    map.OnCommandRange(IDC_COLOR_1, IDC_COLOR_LAST, BN_CLICKED,
                       [this](WORD, WORD id, HWND) { OnColorSlot(id); });
    // The same ids as in the click route, told apart by the notification code alone. The width
    // slots below follow the same pattern.
    map.OnCommandRange(IDC_COLOR_1, IDC_COLOR_LAST, kDropDownNotification,
                       [this](WORD, WORD id, HWND) { OnColorMenu(id); });
    map.OnCommandRange(IDC_WIDTH_1, IDC_WIDTH_LAST, BN_CLICKED,
                       [this](WORD, WORD id, HWND) { OnWidthSlot(id); });
    map.OnCommandRange(IDC_WIDTH_1, IDC_WIDTH_LAST, kDropDownNotification,
                       [this](WORD, WORD id, HWND) { OnThicknessMenu(id); });

    // A range route relies on the numbering of the resource ids: a new id numbered between the two
    // ends would land in this handler too. The handler gets the id and tells the tools apart by
    // it.
    map.OnCommandRange(IDC_TOOL_HANDWRITE, IDC_TOOL_ERASER, [this](WORD, WORD id, HWND) { OnTool(id); });
    map.OnCommand(IDC_ERASE_ALL, BN_CLICKED, [this](WORD, WORD, HWND) { OnEraseAll(); });
    map.OnCommandRange(IDC_PAGE_UP, IDC_PAGES_CHANGED, [this](WORD, WORD id, HWND) { OnPage(id); });
    // Ctrl+N and Ctrl+R: the New Page and Delete Page commands, enabled alike.
    map.OnCommand(ID_NEW_PAGE, [this](WORD, WORD, HWND) { OnPage(IDC_NEW_PAGE); });
    // OnPage is given the IDC_ id, not the ID_ one that arrived, so a key and a button ask it for
    // the same thing.
    map.OnCommand(ID_DELETE_PAGE, [this](WORD, WORD, HWND) { OnPage(IDC_DELETE_PAGE); });
    map.OnCommand(IDC_UNDO, BN_CLICKED, [this](WORD, WORD, HWND) { OnUndo(); });
    map.OnCommand(IDC_MAGNIFIER, BN_CLICKED, [this](WORD, WORD, HWND) { OnMagnifier(); });
    map.OnCommand(IDC_PALETTE_RETURN, BN_CLICKED, [this](WORD, WORD, HWND) { OnReturnToBoardMode(); });
    map.OnCommand(IDC_WINDOW_MODE, BN_CLICKED, [this](WORD, WORD, HWND) { OnWindowMode(); });
    map.OnCommand(IDC_BOARD_MODE, BN_CLICKED, [this](WORD, WORD, HWND) { OnBoardMode(); });
    // The message is posted, not sent, so this handler returns without waiting for the bar to
    // move. Without a preview bar the click does nothing.
    map.OnCommand(IDC_PREVIEW_TOGGLE, BN_CLICKED, [this](WORD, WORD, HWND) {
        if (HWND bar = PreviewBarWindow())
            ::PostMessageW(bar, kPreviewBarToggleMessage, 0, 0);
    });
    map.OnCommandRange(IDC_PEN_POINTER, IDC_PEN_MARKER, [this](WORD, WORD id, HWND) { OnPenKind(id); });
    map.OnCommand(ID_TOGGLE_CANVAS, [this](WORD, WORD, HWND) { OnToggleCanvas(); });
    // The empty handler takes the command, so that it counts as routed and has no effect.
    map.OnCommand(ID_DO_NOTHING, [](WORD, WORD, HWND) {});
    RouteFileCommands();
    RouteRecordingCommands();

    RouteCaptureCommands();
    // One handler serves the whole list of recent files and finds the entry from the id, so the
    // ids must stay consecutive.
    map.OnCommandRange(ID_RECENT_FILE_FIRST, ID_RECENT_FILE_LAST,
                       [this](WORD, WORD id, HWND) { OnRecentFile(id); });
}

// Routes the file, import, print and help commands. Most go through OnCommand, whose handlers
// return nothing; the ones whose result the sender reads go through a WM_COMMAND handler, which
// can return a value.
void CKMainDlg::RouteFileCommands()
{
    auto& map = Messages();
    static constexpr UINT kAny = tamo::ui::MessageMap::kAnyCode;
    map.OnCommand(IDC_MENU_BUTTON, BN_CLICKED, [this](WORD, WORD, HWND) { OnMenuButton(); });
    map.OnCommand(ID_NEW_FILE, kAny, [this](WORD, WORD, HWND) { OnNewFile(); });
    // Open, save and the picture saves answer the command with their result:
    // the offer to save sends the save command and reads it.
    map.OnMessage(WM_COMMAND, [this](Message& m) -> LRESULT {
        // A button answers its click only.
        if (m.lParam && HIWORD(m.wParam) != BN_CLICKED) {
            // lParam holds the control's window and is zero for menus and accelerators, so only
            // controls are held to the click code. An accelerator, whose high word is 1, still
            // reaches the switch.
            m.handled = false;
            return 0;
        }
        // The low word is the command id. Button and menu ids share a case, so both give the
        // sender the same result. That result reaches only a sender that used SendMessage; a
        // posted command loses it.
        switch (LOWORD(m.wParam)) {
            case IDC_OPEN_FILE:
            case ID_FILE_OPEN:
                return OnOpenBoard();
            case IDC_SAVE_FILE:
            case ID_FILE_SAVE:
                return OnSaveBoard();
            case ID_SAVE_PAGE_PICTURE:
                return OnSavePagePicture();
            case ID_SAVE_AS_JPEGS:
                return OnSaveAsJpegs();
            default:
                // Clearing handled leaves the other command ids to the OnCommand routes. Without
                // it this handler would swallow each WM_COMMAND that reaches it.
                m.handled = false;
                return 0;
        }
    });
    // Both import picture routes pass on the window the command came from, which the other routes
    // here ignore.
    map.OnCommand(IDC_IMPORT_PICTURE, kAny, [this](WORD, WORD, HWND from) { OnImportImageMenu(from); });
    map.OnCommand(ID_IMPORT_PICTURE, kAny, [this](WORD, WORD, HWND from) { OnImportImageMenu(from); });
    map.OnCommand(ID_IMPORT_SINGLE_IMAGE, kAny, [this](WORD, WORD, HWND) { OnImportImage(); });
    map.OnCommand(ID_IMPORT_MULTIPLE_IMAGES, kAny, [this](WORD, WORD, HWND) { OnImportImages(); });
    // The button and the menu item have separate ids but run the same import.
    map.OnCommand(IDC_IMPORT_FILE, kAny, [this](WORD, WORD, HWND) { OnImportOffice(); });
    map.OnCommand(ID_IMPORT_OFFICE, kAny, [this](WORD, WORD, HWND) { OnImportOffice(); });
    map.OnCommand(ID_APP_ABOUT, kAny, [this](WORD, WORD, HWND) { OnAbout(); });
    map.OnCommand(ID_HELP, kAny, [this](WORD, WORD, HWND) { OnHelp(); });
    map.OnCommand(ID_PRINT_SETUP, kAny, [this](WORD, WORD, HWND) { OnPrintSetup(); });
    map.OnCommand(ID_PRINT, kAny, [this](WORD, WORD, HWND) { OnPrint(); });
}
