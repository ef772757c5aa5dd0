/*
 * Runs the about box: the constructor wires each message and button to a handler, start-up fills
 * in the version text and centres the box, and OK, Cancel or the web button ends it with its own
 * id.
 */
#include "uikit/ui/CAboutDlg.h"

#include <shellapi.h>

#include "uikit/resource/ResourceIds.h"
#include "uikit/ui/UiText.h"
#include "uikit/ui/WindowPlacement.h"
#include "platform/ui/AppModule.h"

using tamo::ui::Message;
using tamo::ui::Module;

CAboutDlg::CAboutDlg() : Dialog(IDD_ABOUTBOX)
{
    Messages().OnMessage(WM_INITDIALOG, [this](Message&) { return OnInitDialog(); });
    Messages().OnCommand(IDOK, [this](WORD, WORD, HWND) { EndDialog(IDOK); });
    Messages().OnCommand(IDCANCEL, [this](WORD, WORD, HWND) { EndDialog(IDCANCEL); });
    Messages().OnCommand(IDC_ABOUT_WEB, BN_CLICKED, [this](WORD, WORD, HWND) { OnWebPage(); });
    Messages().OnCommand(IDC_ABOUT_VERSION, BN_CLICKED, [](WORD, WORD, HWND) {});
}

LRESULT CAboutDlg::OnInitDialog()
{
    // The version format comes from a language module: its first conversion
    // takes the version, and nothing else in it is read as a format.
    const std::wstring format = Module().LoadString(IDS_ABOUT_VERSION);
    HWND version = GetDlgItem(IDC_ABOUT_VERSION);
    // A template without the version control, or an empty format string, just leaves the text as
    // it is.
    if (!format.empty() && version)
        ::SetWindowTextW(version, FormatOneArgument(format, kAboutVersionArgument).c_str());
    CenterOverParent(m_hwnd);
    return TRUE;
}

void CAboutDlg::OnWebPage()
{
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_DDEWAIT;
    info.lpVerb = L"open";
    info.lpFile = kMakerWebAddress;
    info.lpParameters = L"";
    info.nShow = SW_SHOWMAXIMIZED;
    // Even a successful launch may give no process handle; one that is given belongs to this
    // method, which must close it.
    if (ShellExecuteExW(&info) && info.hProcess)
        CloseHandle(info.hProcess);
    EndDialog(IDC_ABOUT_WEB);
}
