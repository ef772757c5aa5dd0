#include "uikit/ui/CProgressDlg.h"

#include <commctrl.h>

#include "uikit/resource/ResourceIds.h"

using tamo::ui::Message;

CProgressDlg::CProgressDlg() : Dialog(IDD_PROGRESS)
{
    Messages().OnMessage(WM_INITDIALOG, [this](Message&) {
        m_bar.store(GetDlgItem(IDC_PROGRESS_BAR));
        m_window.store(Handle());
        return TRUE;
    });
    Messages().OnMessage(WM_DESTROY, [this](Message& m) {
        m_bar.store(nullptr);
        m_window.store(nullptr);
        m.handled = false;
        return 0;
    });
    Messages().OnCommand(IDOK, [this](WORD, WORD, HWND) { EndDialog(IDOK); });
    Messages().OnCommand(IDCANCEL, [this](WORD, WORD, HWND) { EndDialog(IDCANCEL); });
}

// The bar answers on the dialog's thread; a bar destroyed meanwhile makes the
// send fail harmlessly, since window handles are checked by the system.
void CProgressDlg::SetRange(int low, int high)
{
    if (HWND bar = m_bar.load())
        ::SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(low, high));
}

void CProgressDlg::SetPos(int position)
{
    if (HWND bar = m_bar.load())
        ::SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}
