/*
 * Shows a message with an optional detail section and sizes the window to whichever part is the
 * lowest one visible. OnInitDialog fills in the texts, measures the bottom margin while the window
 * still has its template height, and then calls Layout. The detail button flips the shared flag
 * and calls Layout again, so the next box opens in the state the last one was left in.
 */
#include "uikit/ui/CErrorDlg.h"

#include "uikit/resource/ResourceIds.h"
#include "platform/ui/AppModule.h"

using tamo::ui::Message;
using tamo::ui::Module;

bool CErrorDlg::s_expanded = false;
// Pixels between the bottom of the detail group and that of the window; 0 means not measured yet.
int CErrorDlg::s_bottomMargin = 0;

CErrorDlg::CErrorDlg(UINT messageId, const char* detail)
    : Dialog(IDD_ERROR), m_messageId(messageId), m_detail(detail ? detail : "")
{
    Messages().OnMessage(WM_INITDIALOG, [this](Message&) { return OnInitDialog(); });
    Messages().OnCommand(IDOK, [this](WORD, WORD, HWND) { EndDialog(IDOK); });
    Messages().OnCommand(IDCANCEL, [this](WORD, WORD, HWND) { EndDialog(IDCANCEL); });
    Messages().OnCommand(IDC_ERROR_DETAIL_BUTTON, [this](WORD, WORD, HWND) {
        s_expanded = !s_expanded;
        Layout();
    });
}

INT_PTR CErrorDlg::DoModal(HWND parent)
{
    MessageBeep(MB_ICONEXCLAMATION);
    return Dialog::DoModal(parent);
}

LRESULT CErrorDlg::OnInitDialog()
{
    // Every text is set as it stands: none of them is a format.
    SetWindowText(Module().LoadString(IDS_ERROR_CAPTION));
    ::SetDlgItemTextW(m_hwnd, IDOK, Module().LoadString(IDS_ERROR_OK).c_str());
    ::SetDlgItemTextW(m_hwnd, IDC_ERROR_DETAIL_GROUP, Module().LoadString(IDS_DETAIL_COLLAPSED).c_str());
    ::SetDlgItemTextW(m_hwnd, IDC_ERROR_MESSAGE, Module().LoadString(m_messageId).c_str());
    ::SetDlgItemTextA(m_hwnd, IDC_ERROR_DETAIL_TEXT, m_detail.c_str());
    if (HWND icon = GetDlgItem(IDC_ERROR_ICON))
        ::SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, IDI_WARNING)), 0);

    // Must come before the first Layout, which changes the window height the margin is taken from.
    // Later boxes reuse the value.
    if (s_bottomMargin == 0) {
        RECT window = GetWindowRect();
        RECT group{};
        ::GetWindowRect(GetDlgItem(IDC_ERROR_DETAIL_GROUP), &group);
        s_bottomMargin = window.bottom - group.bottom;
    }
    Layout();
    return TRUE;
}

void CErrorDlg::Layout()
{
    HWND group = GetDlgItem(IDC_ERROR_DETAIL_GROUP);
    HWND anchor = nullptr;
    if (s_expanded) {
        ::SetDlgItemTextW(m_hwnd, IDC_ERROR_DETAIL_BUTTON, Module().LoadString(IDS_DETAIL_EXPANDED).c_str());
        ::ShowWindow(group, SW_SHOWNOACTIVATE);
        ::ShowWindow(GetDlgItem(IDC_ERROR_DETAIL_TEXT), SW_SHOWNOACTIVATE);
        anchor = group;
    } else {
        ::SetDlgItemTextW(m_hwnd, IDC_ERROR_DETAIL_BUTTON, Module().LoadString(IDS_DETAIL_COLLAPSED).c_str());
        ::ShowWindow(group, SW_HIDE);
        ::ShowWindow(GetDlgItem(IDC_ERROR_DETAIL_TEXT), SW_HIDE);
        // With the details hidden the message is the lowest part, so the window ends just below
        // it.
        anchor = GetDlgItem(IDC_ERROR_MESSAGE);
    }
    RECT window = GetWindowRect();
    RECT anchorRect{};
    ::GetWindowRect(anchor, &anchorRect);
    // Only the bottom edge moves. With the window top at 100, the anchor's bottom at 260 and a
    // margin of 12, the height becomes 172.
    SetWindowPos(nullptr, 0, 0, window.right - window.left, s_bottomMargin + anchorRect.bottom - window.top,
                 SWP_NOMOVE | SWP_NOZORDER);
}
