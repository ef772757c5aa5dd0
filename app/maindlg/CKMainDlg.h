#pragma once
// The main window: a thin modeless dialog (template 276) docked along the
// bottom of the screen over a full-screen owner window. It switches between
// Board mode and Window mode, docks as a shell desktop toolbar in Window
// mode and ends the program with the exit commands.
//
// User-interface thread only.
#include <windows.h>
#include <shellapi.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/maindlg/CommandGuard.h"
#include "app/maindlg/CommandState.h"
#include "app/preview/CPreviewBar.h"
#include "app/print/PrintFit.h"
#include "app/recording/IRecordingHost.h"
#include "uikit/resource/ResourceIds.h"
#include "uikit/ui/CAlphaBitmapButton.h"
#include "uikit/ui/CCaptionCommandBar.h"
#include "uikit/ui/CCornerPanelDlg.h"
#include "uikit/ui/CToolPaletteDlg.h"
#include "uikit/ui/CDialogScaler.h"
#include "uikit/ui/CFullscreenWnd.h"
#include "uikit/ui/IBackgroundPainter.h"
#include "platform/ui/CommandStateUpdater.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageLoop.h"
#include "board/canvas/BoardCanvas.h"
#include "board/canvas/WindowCanvas.h"
#include "board/model/BoardDocument.h"
#include "board/tools/TextHandler.h"

class CRecordingCommands;
namespace morvu {
class CReplayDlg;
}

// A path from the command line longer than this is not opened (the user is
// told instead).
inline constexpr std::size_t kMaxCommandLinePathBytes = 2048;

class CKMainDlg : public tamo::ui::Dialog,
                  public tamo::ui::MessageFilter,
                  public tamo::ui::IdleHandler,
                  public IBackgroundPainter,
                  public IRecordingHost {
public:
    CKMainDlg();
    ~CKMainDlg() override;

    // The owner window first, then the dialog; null when the dialog cannot be
    // made (its owner window is destroyed again then).
    HWND CreateMainWindow();

    // Keeps the path of a file named on the command line and posts
    // `message` (WM_TAMO_OPEN_BOARD_FILE or WM_TAMO_OPEN_RECORDING), which
    // opens it. The message carries nothing: any process can post it, and
    // one that finds no path kept for it does nothing.
    void PostOpenFile(UINT message, std::string path);

    bool PreTranslateMessage(MSG& message) override;
    void OnIdle() override;

    MainMode Mode() const { return m_mode; }
    int ToolId() const { return m_toolId; }
    int PenId() const { return m_penId; }
    bool IsDocked() const { return m_docked; }
    HWND OwnerWindow() const { return m_owner.Handle(); }

    // The picture button of a toolbar row; null for an id not in the toolbar.
    CAlphaBitmapButton* FindToolbarButton(UINT id) const;
    // The colour strip with `colour` in place of its key colour; null when it
    // cannot be read. The caller deletes it.
    static HBITMAP MakeColorBitmap(COLORREF colour);
    // The strip of pen width 1 to 10; null for others.
    static HBITMAP LoadWidthBitmap(int width);
    // The colour and width buttons show the settings' pen colours and widths.
    void UpdateColorButtons();
    void UpdateWidthButtons();
    // Gives a five-image strip to a toolbar button and deletes it; null does nothing.
    void GiveStrip(UINT id, HBITMAP strip);

    static constexpr std::size_t kToolbarButtons = 36;
    // The dialog is laid out for this resolution at every DPI setting.
    static constexpr double kLayoutDotsPerInch = 120.0;

    // Runs a command's work; any failure shows the error box over the current
    // canvas and the handler returns normally. The dialog is disabled while
    // the box is up.
    void RunGuarded(GuardCodes codes, const std::function<void()>& work);

private:
    void RouteCommands();
    void RouteFileCommands();
    void ShowFailure(const CApException& failure, GuardCodes codes);
    void NotAvailable(const char* command);
    HWND CanvasWindow() override;
    // Null before the bar is made and after it is gone.
    HWND PreviewBarWindow() const { return m_previewBar ? m_previewBar->Handle() : nullptr; }

    // What the recording commands need of the dialog.
    HWND DialogWindow() override { return m_hwnd; }
    HWND PreviewBarWindow() override { return static_cast<const CKMainDlg*>(this)->PreviewBarWindow(); }
    bool IsWindowMode() override { return m_mode == MainMode::Window; }
    bool IsReplayMode() override { return m_mode == MainMode::Replay; }
    void NotifyRecordingStarted() override;
    void SetClock(const std::string& text, COLORREF colour) override;
    void StartReplay(const std::string& path) override;
    void RouteRecordingCommands();
    LRESULT OnControlColorStatic(tamo::ui::Message& m);
    ProgramState CurrentProgramState() const;

    // Drawing commands.
    void OnTool(int id);
    void OnPenKind(int id);
    void SetBoardCursor(int cursorId);
    void OnColorSlot(int id);
    void OnWidthSlot(int id);
    void OnColorMenu(int id);
    // The colour chosen in the colour picker opened over `buttonScreenRect`;
    // `current` when nothing was chosen.
    void OnThicknessMenu(int id);
    void OnPage(int id);
    void ForwardPageKeyToSlideShow(UINT virtualKey, LPARAM downBits, LPARAM upBits);
    void ShowCurrentPage();
    void OnUndo();
    void OnEraseAll();
    void OnMagnifier();
    void ShowCornerPanel();
    void OnPanelScroll(WPARAM corner);
    void OnCanvasRightButton(WPARAM button);
    void OnToggleCanvas();
    void OnReturnToBoardMode();
    void HandToolAndPenToCanvas();
    void ResetButtonBackgrounds();
    void PlaceBoardCanvas();
    void CreatePreviewBar();
    void OnPageSelected(int32_t index);
    static HWND FindSlideShowWindow();

    LRESULT OnInitDialog();
    void OnDestroy();
    LRESULT OnEraseBkgnd(HDC dc);
    void OnActivate(WPARAM wParam);
    // The board canvas in front of the owner window once that was activated.
    void BringBoardToFront();
    // The window that takes the owner window's activation over, if any.
    HWND BoardToActivate() const;
    static void RestackOnTop(HWND window);
    // The board canvas to the top, on the screen as well, and the camera
    // view above it.
    void RestackBoard(HWND canvas);
    // Compares the screen with the board for a while after a restack and
    // restacks again while they differ.
    void WatchBoardStacking();
    void OnBoardStackingTimer();
    void OnActivateTimer();
    void OnShowWindow(bool shown);
    void OnExit(UINT commandId);
    bool OfferSave();
    void OnWindowMode();
    void OnBoardMode();
    // Makes the dialog a child of `parent` (a top-level window for none)
    // without its canvases following its hiding and showing.
    void Reparent(HWND parent);
    // Hands the document's window page to the annotation canvas, with the
    // fully transparent background that lets the desktop show through.
    RefPtr<BoardPage> GiveWindowPageToCanvas();
    // The path kept for `message` by PostOpenFile, taken once.
    std::optional<std::string> TakeOpenFile(UINT message);
    void OnOpenBoardFile(const std::string& path);

    // File commands.
    void OnMenuButton();
    void OnRecentFile(UINT id);
    // Replaces the board by the file's pages; the file heads the recent list.
    void OpenBoard(const std::string& path, bool saveSettings);
    void OnNewFile();
    LRESULT OnOpenBoard();
    LRESULT OnSaveBoard();
    void OnImportImageMenu(HWND button);
    void OnImportImage();
    void OnImportImages();
    // Back over the owner window, which the closing of a dialog can activate.
    void RaiseBoardCanvas();
    // The camera view, when shown, back above the board after an import.
    void RaiseCameraWindow();
    void OnImportOffice();
    void RestoreOfficeZOrder();
    LRESULT OnSavePagePicture();
    LRESULT OnSaveAsJpegs();
    void OnAbout();
    void OnHelp();
    void OnPrintSetup();
    void OnPrint();
    // The printer and its settings a confirmed dialog returned.
    void KeepPrinter(HGLOBAL devMode, HGLOBAL devNames);
    void OnOpenRecording(const std::string& path);

    // Screen capture and preferences.
    void RouteCaptureCommands();
    void OnCaptureScreenMode();
    void OnCameraPanel();
    void OnCapture(UINT id);
    // Runs the region overlay; the quit request its loop met, if any.
    std::optional<WPARAM> CaptureRegion(HBITMAP& screenshot);
    void OnPreference();

    // Tiles the background bitmap over `area` (dialog coordinates, shifted by `origin`).
    void PaintBackground(HDC dc, const RECT& area, POINT origin);
    void PaintBackground(HDC dc, const RECT& parentRect, const RECT& targetRect) override;
    void InitToolbarButtons();
    void UpdateSelectedButtons(const CommandState& state);
    void PlaceAtBottom(HWND insertAfter, UINT flags);
    void UpdateUIState();

    // Desktop toolbar on the bottom edge (Window mode only).
    void DockAppBar();
    void UndockAppBar();
    void OnAppBarNotify(WPARAM notification);
    void PlaceAppBar(RECT rect, UINT edge);
    APPBARDATA AppBarData() const;

    static constexpr UINT kActivateOwnerAfterBoardModeMs = 3000;

    tamo::ui::CommandStateUpdater m_updater;
    MainMode m_mode = MainMode::Board;
    bool m_docked = false;
    // While Reparent runs.
    bool m_reparenting = false;
    // What the watch of the board's stacking has left: looks at the screen,
    // and restacks.
    int m_stackingLooksLeft = 0;
    int m_stackingRestacksLeft = 0;
    HACCEL m_accelerators = nullptr;
    // What PostOpenFile kept: the message that opens it and its path.
    std::optional<std::pair<UINT, std::string>> m_openFile;
    HBITMAP m_background = nullptr;
    HICON m_bigIcon = nullptr;
    HICON m_smallIcon = nullptr;
    LONG_PTR m_savedExStyle = 0;
    CFullscreenWnd m_owner;
    CDialogScaler m_scaler;
    std::vector<std::unique_ptr<CAlphaBitmapButton>> m_buttons;
    int m_toolId = IDC_TOOL_HANDWRITE;
    int m_penId = IDC_PEN_BRUSH;
    int m_colorSlot = 0;
    int m_widthSlot = 1;
    int m_previousTool = IDC_TOOL_HANDWRITE;
    bool m_toolChanged = true;
    bool m_penChanged = true;
    bool m_slideShow = false;
    bool m_canvasShown = true;
    // An office import is between its file dialog and its end.
    bool m_officeImportRunning = false;
    std::unique_ptr<CRecordingCommands> m_recordingCommands;
    // The replay while the mode is replay; deleted by the Board Mode command.
    std::unique_ptr<morvu::CReplayDlg> m_replay;
    COLORREF m_clockColour = RGB(0, 0, 0);

    std::unique_ptr<BoardDocument> m_document;
    std::unique_ptr<CBoardCanvas> m_boardCanvas;
    // Follows the document: made after the board canvas, gone before the document.
    std::unique_ptr<CPreviewBar> m_previewBar;
    std::unique_ptr<CWindowCanvas> m_windowCanvas;
    IDrawCanvas* m_canvas = nullptr;
    RefPtr<BoardPage> m_page;
    std::unique_ptr<CCornerPanelDlg> m_cornerPanel;
    // Made when Capture Screen first shows it.
    std::unique_ptr<CToolPaletteDlg> m_toolPalette;
    // The text tool is not in the tool registry: the dialog owns its one instance.
    RefPtr<CTextHandler> m_textTool;
    // Shows the file menu with its caption strip; made when first needed.
    std::unique_ptr<CCaptionCommandBar> m_commandBar;
    // Printing settings: empty until a print or page-setup dialog is
    // confirmed, which the system then fills from the default printer.
    std::vector<BYTE> m_printDevMode;
    std::wstring m_printerName;
    PrintMargins m_printMargins;
};
