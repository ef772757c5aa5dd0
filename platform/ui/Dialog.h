#pragma once
// A dialog made from a dialog template, modal or modeless, whose messages go
// to this object's message map. The template comes from the first module of
// the application module's resource search order that holds it.
//
// A handler's result is the dialog procedure's answer: for the messages that
// return a value directly (WM_INITDIALOG, WM_CTLCOLOR*, ...) it is returned,
// for the others it becomes DWLP_MSGRESULT. An unhandled WM_INITDIALOG gives
// the default focus.
#include <windows.h>

#include "platform/ui/WindowBase.h"

namespace tamo::ui {

enum class DialogMode { None, Modal, Modeless };

class Dialog : public WindowBase {
public:
    explicit Dialog(UINT templateId) : m_templateId(templateId) {}
    // A modeless dialog window that still exists is destroyed.
    ~Dialog() override;

    // Runs the dialog modally; the result is the code given to EndDialog, or -1
    // when the dialog cannot be created (no template, for instance).
    INT_PTR DoModal(HWND owner = ::GetActiveWindow(), LPARAM initParam = 0);
    // Creates the dialog modeless; null when it cannot be created.
    HWND Create(HWND owner, LPARAM initParam = 0);
    // Ends a modal dialog with `result`; destroys a modeless one.
    bool EndDialog(INT_PTR result);

    UINT TemplateId() const { return m_templateId; }
    DialogMode Mode() const { return m_mode; }
    // The value passed to DoModal or Create (also the lParam of WM_INITDIALOG).
    LPARAM InitParam() const { return m_initParam; }

protected:
    static INT_PTR CALLBACK StartDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // Stops the dialog's messages from reaching the object.
    void ReleaseDialog();

    UINT m_templateId;
    DialogMode m_mode = DialogMode::None;
    LPARAM m_initParam = 0;
};

}  // namespace tamo::ui
