/*
 * Fills the edit field and its spin control when the dialog opens, moves the window to its anchor,
 * and reads the field back on closing. OK and Cancel share one close path, so the width is read
 * either way and the dialog's result tells them apart.
 */
#include "uikit/ui/CThicknessDlg.h"

#include <commctrl.h>

#include <algorithm>

#include "uikit/resource/ResourceIds.h"

using tamo::ui::Message;

CThicknessDlg::CThicknessDlg(int width, int x, int y)
    : Dialog(IDD_THICKNESS), m_width(std::clamp(width, kMinWidth, kMaxWidth)), m_anchor{x, y}
{
    Messages().OnMessage(WM_INITDIALOG, [this](Message&) { return OnInitDialog(); });
    Messages().OnCommand(IDOK, [this](WORD, WORD id, HWND) { OnClose(id); });
    Messages().OnCommand(IDCANCEL, [this](WORD, WORD id, HWND) { OnClose(id); });
}

LRESULT CThicknessDlg::OnInitDialog()
{
    ::SetDlgItemInt(m_hwnd, IDC_THICKNESS_EDIT, static_cast<UINT>(m_width), TRUE);
    ::SendDlgItemMessageW(m_hwnd, IDC_THICKNESS_SPIN, UDM_SETRANGE, 0, MAKELPARAM(kMaxWidth, kMinWidth));
    const RECT own = GetWindowRect();
    const int width = own.right - own.left;
    const int height = own.bottom - own.top;
    // A window of 100 by 60 anchored at (400, 300) gets its top left corner at (350, 240).
    SetWindowPos(nullptr, m_anchor.x - width / 2, m_anchor.y - height, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

void CThicknessDlg::OnClose(WORD id)
{
    BOOL number = FALSE;
    m_width = static_cast<int>(::GetDlgItemInt(m_hwnd, IDC_THICKNESS_EDIT, &number, TRUE));
    // Zero lies below kMinWidth, so it cannot pass for a width in range.
    if (!number) {
        m_width = 0;
        MessageBeep(MB_OK);
        ::SetFocus(GetDlgItem(IDC_THICKNESS_EDIT));
    }
    EndDialog(id);
}
