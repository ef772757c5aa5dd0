#pragma once
// The program's one error box: the string-table text of a message id, with
// the detail text folded away until the user asks for it. Whether the
// details are shown is remembered for the rest of the run.
//
// User-interface thread only.
#include <windows.h>

#include <string>

#include "platform/ui/Dialog.h"

class CErrorDlg : public tamo::ui::Dialog {
public:
    // A null detail counts as empty.
    CErrorDlg(UINT messageId, const char* detail);

    // Beeps, then runs the box modally over `parent`: 1 for OK, 2 for Cancel.
    INT_PTR DoModal(HWND parent);

    UINT MessageId() const { return m_messageId; }
    const std::string& Detail() const { return m_detail; }

    // Shared by every error box of the run.
    static bool IsExpanded() { return s_expanded; }
    static void SetExpanded(bool expanded) { s_expanded = expanded; }
    static int BottomMarginPixels() { return s_bottomMargin; }

private:
    LRESULT OnInitDialog();
    void Layout();

    UINT m_messageId;
    std::string m_detail;
    HICON m_icon = nullptr;

    static bool s_expanded;
    static int s_bottomMargin;
};
