// The main dialog's file commands: the menu with its recent files, new, open
// and save of boards with the offer to save, pictures in and out, about and
// help.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "app/maindlg/CKMainDlg.h"
#include "app/maindlg/FileDialog.h"
#include "uikit/resource/ResourceIds.h"
#include "app/settings/AppSettings.h"
#include "app/startup/GlobalObjects.h"
#include "uikit/system/SystemUtils.h"
#include "uikit/ui/CAboutDlg.h"
#include "uikit/ui/CCaptionCommandBar.h"
#include "uikit/ui/CErrorDlg.h"
#include "uikit/ui/CImportImagesDlg.h"
#include "uikit/ui/CMainWindowsDisabler.h"
#include "board/office/OfficeTempCopy.h"
#include "board/stream/ApErrorCodes.h"
#include "platform/ui/AppModule.h"

using tamo::ui::Module;

namespace {

constexpr UINT kFileMenu = 136;
constexpr UINT kPictureMenu = 283;

constexpr char kBoardFilter[] = "Board Files (*.WBX)|*.WBX|All Files (*.*)|*.*||";
constexpr char kPictureFilter[] =
    "Image Files (*.bmp; *.jpg; *.wmf; *.gif)|*.bmp;*.jpg;*.wmf;*.gif|All Files (*.*)|*.*||";
constexpr char kPagePictureFilter[] = "JPEG File (*.jpg)|*.jpg|BMP File (*.bmp)|*.bmp||";
constexpr char kJpegsFilter[] = "Image File (*.jpg)|*.jpg||";
constexpr char kOfficeFilter[] =
    "Office Files (*.ppt; *.pptx; *.pdf)|*.ppt;*.pptx;*.pdf|All Files (*.*)|*.*||";

// Holds a flag set for as long as it lives.
class FlagHold {
public:
    explicit FlagHold(bool& flag) : m_flag(flag) { m_flag = true; }
    ~FlagHold() { m_flag = false; }
    FlagHold(const FlagHold&) = delete;
    FlagHold& operator=(const FlagHold&) = delete;

private:
    bool& m_flag;
};

class WaitCursor {
public:
    WaitCursor() : m_previous(SetCursor(LoadCursor(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(m_previous); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    HCURSOR m_previous;
};

// The help file's name is relative to the program's folder, so that a start
// from another folder (a file association, a shortcut) still finds it.
std::string ProgramRelative(const std::string& name)
{
    if (name.empty() || name[0] == '\\' || name[0] == '/' || (name.size() > 1 && name[1] == ':'))
        return name;
    char program[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, program, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return name;
    std::string folder(program, length);
    const size_t slash = folder.find_last_of("\\/");
    folder.resize(slash == std::string::npos ? 0 : slash + 1);
    return folder + name;
}

}  // namespace

void CKMainDlg::OnMenuButton()
{
    HMENU menu = Module().LoadMenu(kFileMenu);
    if (!menu)
        return;
    HMENU popup = GetSubMenu(menu, 0);
    RECT button{};
    RECT dialog{};
    ::GetWindowRect(::GetDlgItem(m_hwnd, IDC_MENU_BUTTON), &button);
    ::GetWindowRect(m_hwnd, &dialog);
    for (int i = 0, count = GetMenuItemCount(popup); i < count; ++i) {
        if (HMENU recent = GetSubMenu(popup, i)) {
            FillRecentFileMenu(recent, Settings().m_recentFiles);
            break;
        }
    }
    if (!m_commandBar) {
        m_commandBar = std::make_unique<CCaptionCommandBar>();
        m_commandBar->Create(m_hwnd, tamo::ui::CommandBar::kDefaultStyle & ~WS_VISIBLE);
        m_commandBar->LoadImages(kFileMenu);
    }
    DebugPrint("File menu open\n");
    if (!m_commandBar->Handle() ||
        !m_commandBar->TrackPopupMenu(popup, TPM_LEFTBUTTON, button.left, dialog.top))
        ::TrackPopupMenu(popup, TPM_LEFTBUTTON, button.left, dialog.top, 0, m_hwnd, nullptr);
    ::PostMessageW(m_hwnd, WM_NULL, 0, 0);
    DestroyMenu(menu);
}

void CKMainDlg::OnRecentFile(UINT id)
{
    const size_t index = id - ID_RECENT_FILE_FIRST;
    if (index >= Settings().m_recentFiles.size())
        return;
    // A copy: opening reorders the list.
    const std::string path = Settings().m_recentFiles[index];
    // The board shown is replaced: a modified one is offered for saving first.
    if (!OfferSave())
        return;
    RunGuarded(GuardCodes::BoardFile, [&] { OpenBoard(path, true); });
}

void CKMainDlg::OpenBoard(const std::string& path, bool saveSettings)
{
    WaitCursor wait;
    m_document->Open(path.c_str());
    m_boardCanvas->SetPage(m_document->GetCurrentPage());
    RefPtr<BoardPage> windowPage = GiveWindowPageToCanvas();
    m_page = m_mode == MainMode::Board ? m_document->GetCurrentPage() : windowPage;
    Settings().AddRecentFile(path);
    if (saveSettings)
        Settings().Save();
    DebugPrint("Board opened: %d pages\n", static_cast<int>(m_document->GetPageCount()));
}

void CKMainDlg::OnNewFile()
{
    if (!OfferSave())
        return;
    RunGuarded(GuardCodes::BoardFile, [&] {
        m_document->Clear();
        m_boardCanvas->SetPage(m_document->GetCurrentPage());
        RefPtr<BoardPage> windowPage = GiveWindowPageToCanvas();
        m_page = m_mode == MainMode::Window ? windowPage : m_document->GetCurrentPage();
        m_canvas->NotifyChanged(PageResetReason::PageChanged);
        m_canvas->Refresh(nullptr);
        RaiseCameraWindow();
    });
}

LRESULT CKMainDlg::OnOpenBoard()
{
    if (!OfferSave())
        return 0;
    std::optional<std::string> path;
    {
        CMainWindowsDisabler disabled(m_hwnd, PreviewBarWindow());
        path = AskFileName(false, CanvasWindow(), kBoardFilter, "WBX");
        RaiseBoardCanvas();
    }
    if (!path)
        return 0;
    LRESULT result = 0;
    RunGuarded(GuardCodes::BoardFile, [&] {
        OpenBoard(*path, true);
        result = 1;
    });
    return result;
}

LRESULT CKMainDlg::OnSaveBoard()
{
    std::optional<std::string> path;
    {
        CMainWindowsDisabler disabled(m_hwnd, PreviewBarWindow());
        path = AskFileName(true, CanvasWindow(), kBoardFilter, "WBX");
        RaiseBoardCanvas();
    }
    if (!path)
        return 0;
    LRESULT result = 0;
    RunGuarded(GuardCodes::BoardFile, [&] {
        WaitCursor wait;
        m_document->Save(path->c_str());
        // Written at once: a list kept only in memory forgets the board at
        // the next start.
        Settings().AddRecentFile(*path);
        Settings().Save();
        DebugPrint("Board saved: %s\n", path->c_str());
        result = 1;
    });
    return result;
}

void CKMainDlg::OnImportImageMenu(HWND button)
{
    HMENU menu = Module().LoadMenu(kPictureMenu);
    if (!menu)
        return;
    RECT at{};
    // Ctrl+L comes without a button: the popup opens at the Import Picture button.
    HWND anchor = button && ::IsWindow(button) ? button : ::GetDlgItem(m_hwnd, IDC_IMPORT_PICTURE);
    if (anchor)
        ::GetWindowRect(anchor, &at);
    ::TrackPopupMenu(GetSubMenu(menu, 0), TPM_LEFTBUTTON, at.left, at.top, 0, m_hwnd, nullptr);
    DestroyMenu(menu);
}

void CKMainDlg::OnImportImage()
{
    CMainWindowsDisabler disabled(m_hwnd, PreviewBarWindow());
    const std::optional<std::string> path =
        AskFileName(false, CanvasWindow(), kPictureFilter, "bmp;jpg;wmf;gif", Settings().m_templateFolder);
    RaiseBoardCanvas();
    if (!path)
        return;
    RunGuarded(GuardCodes::BoardFile, [&] {
        WaitCursor wait;
        // A picture the board could not be opened again with is refused.
        m_document->GetCurrentPage()->LoadBackground(WideFromAnsi(*path),
                                                     [&] { m_document->CheckOpensAgain(); });
        m_canvas->NotifyChanged(PageResetReason::PageChanged);
        m_canvas->Refresh(nullptr);
        RaiseCameraWindow();
    });
}

void CKMainDlg::RaiseBoardCanvas()
{
    if (m_mode != MainMode::Board || !m_boardCanvas || !m_boardCanvas->GetHwnd())
        return;
    ::SetWindowPos(m_boardCanvas->GetHwnd(), HWND_TOPMOST, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // The camera window stays in front of the board.
    RaiseCameraWindow();
    // The closing dialog may have activated the full-screen owner, which then
    // lies over the board; the owner's own request to bring the board back
    // came while the dialog still ran and was turned down. Asked again, it is
    // handled once the main windows are enabled.
    ::PostMessageW(m_hwnd, WM_TAMO_BOARD_TO_FRONT, 0, 0);
}

void CKMainDlg::OnImportImages()
{
    CMainWindowsDisabler disabled(m_hwnd, PreviewBarWindow());
    CImportImagesDlg dialog(WideFromAnsi(Settings().m_templateFolder));
    const INT_PTR answer = dialog.DoModal(CanvasWindow());
    RaiseBoardCanvas();
    // Cancel ends the dialog with a list as well: only OK imports it.
    if (answer != IDOK || dialog.Paths().empty())
        return;
    RunGuarded(GuardCodes::BoardFile, [&] {
        WaitCursor wait;
        const int32_t current = m_document->GetCurrentIndex();
        // Every picture loads, and the board with them all must open again,
        // before any page joins it.
        std::vector<RefPtr<BoardPage>> pages;
        for (const std::wstring& path : dialog.Paths()) {
            pages.push_back(MakeRef<BoardPage>());
            pages.back()->LoadBackground(path);
        }
        m_document->InsertPagesChecked(pages, current + 1);
        m_document->SelectPage(current);
        ShowCurrentPage();
        m_canvas->Refresh(nullptr);
        RaiseCameraWindow();
        DebugPrint("Pictures imported: %d pages\n", static_cast<int>(m_document->GetPageCount()));
    });
}

void CKMainDlg::OnImportOffice()
{
    // The progress dialog and the wait for the job dispatch this thread's
    // messages: an import command among them must not start a second import
    // inside the running one.
    if (m_officeImportRunning)
        return;
    const FlagHold running(m_officeImportRunning);
    CMainWindowsDisabler disabled(m_hwnd, PreviewBarWindow());
    const std::optional<std::string> path =
        AskFileName(false, CanvasWindow(), kOfficeFilter, "ppt;pptx;doc;docx;xls;xlsx;pdf");
    RaiseBoardCanvas();
    if (!path)
        return;
    std::optional<CApException> failure;
    {
        WaitCursor wait;
        try {
            // The copy is deleted when it goes, whatever the import did.
            const OfficeTempCopy copy(*path);
            const int32_t first = m_document->GetPageCount();
            m_document->ImportOfficeFile(copy.Path().c_str());
            m_document->SelectPage(first);
            ShowCurrentPage();
            m_canvas->Refresh(nullptr);
            DebugPrint("Page %d of %d\n", static_cast<int>(m_document->GetCurrentIndex() + 1),
                       static_cast<int>(m_document->GetPageCount()));
        } catch (const CApException& error) {
            failure = error;
        } catch (...) {
            failure = ToApException(std::current_exception());
        }
        // The error box must not hide behind the topmost board.
        if (failure && m_boardCanvas && m_boardCanvas->GetHwnd())
            ::SetWindowPos(m_boardCanvas->GetHwnd(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        RestoreOfficeZOrder();
    }
    // Reported as a value, never thrown again: under Wine an exception
    // thrown from here after the window calls above was unwound with a
    // broken frame register and crashed the program.
    if (failure)
        ShowFailure(*failure, GuardCodes::BoardFile);
}

void CKMainDlg::RestoreOfficeZOrder()
{
    ::SetForegroundWindow(m_hwnd);
    // In Board mode the owner is the black full-screen window behind the
    // board it owns; raising it puts it over the board under Wine.
    if (m_mode != MainMode::Board)
        ::BringWindowToTop(OwnerWindow());
    ::BringWindowToTop(m_hwnd);
}

LRESULT CKMainDlg::OnSavePagePicture()
{
    std::optional<std::string> path;
    {
        CMainWindowsDisabler disabled(m_hwnd, PreviewBarWindow());
        path = AskFileName(true, CanvasWindow(), kPagePictureFilter, "bmp;jpg", Settings().m_captureFolder);
        RaiseBoardCanvas();
    }
    if (!path)
        return 0;
    LRESULT result = 0;
    RunGuarded(GuardCodes::BoardFile, [&] {
        WaitCursor wait;
        m_document->GetCurrentPage()->SaveAsImage(*path);
        result = 1;
    });
    return result;
}

LRESULT CKMainDlg::OnSaveAsJpegs()
{
    std::optional<std::string> path;
    {
        CMainWindowsDisabler disabled(m_hwnd, PreviewBarWindow());
        path = AskFileName(true, CanvasWindow(), kJpegsFilter, "jpg", Settings().m_captureFolder);
        RaiseBoardCanvas();
    }
    if (!path)
        return 0;
    LRESULT result = 0;
    RunGuarded(GuardCodes::BoardFile, [&] {
        WaitCursor wait;
        const size_t dot = path->find_last_of('.');
        const std::string base = path->substr(0, dot);
        for (int32_t i = 0, count = m_document->GetPageCount(); i < count; ++i) {
            char number[16];
            std::snprintf(number, sizeof number, "%02d.jpg", static_cast<int>(i));
            m_document->GetPage(i)->SaveAsImage(base + number);
        }
        result = 1;
    });
    return result;
}

void CKMainDlg::OnAbout()
{
    CAboutDlg about;
    about.DoModal(::GetActiveWindow());
}

void CKMainDlg::OnHelp()
{
    const std::string file = ProgramRelative(AnsiFromWide(Module().LoadString(IDS_HELP_FILE)));
    SHELLEXECUTEINFOA run{};
    run.cbSize = sizeof run;
    run.hwnd = m_hwnd;
    run.lpVerb = "open";
    run.lpFile = file.c_str();
    run.lpParameters = "";
    run.nShow = SW_SHOWNORMAL;
    if (GetFileAttributesA(file.c_str()) != INVALID_FILE_ATTRIBUTES && ShellExecuteExA(&run))
        return;
    DebugPrint("Help file not opened: %s\n", file.c_str());
    CMainWindowsDisabler disabled(m_hwnd, PreviewBarWindow());
    CErrorDlg box(static_cast<UINT>(kErrHelpFileMissing), "");
    box.DoModal(CanvasWindow());
}
