/*
 * Carries a template dialog's messages to its object and turns the object's results into the
 * answers the dialog manager expects. DoModal and Create leave the object in m_creating,
 * StartDialogProc binds it to the window with the first message that arrives, and DialogProc takes
 * that message and the later ones. m_mode records how the window was made, which decides how
 * EndDialog closes it.
 */
#include "platform/ui/Dialog.h"

#include "platform/ui/AppModule.h"

namespace tamo::ui {

namespace {

// Left behind in a dialog whose object is gone.
INT_PTR CALLBACK InertDialogProc(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

// Messages whose answer the dialog procedure returns itself instead of
// putting it into DWLP_MSGRESULT.
bool ReturnsDirectly(UINT message)
{
    switch (message) {
        // A message left out of this list would be answered with TRUE, so a brush returned for
        // WM_CTLCOLOREDIT would become the value 1.
        case WM_INITDIALOG:
        case WM_CHARTOITEM:
        case WM_COMPAREITEM:
        case WM_VKEYTOITEM:
        case WM_QUERYDRAGICON:
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
            return true;
        default:
            return false;
    }
}

}  // namespace

Dialog::~Dialog()
{
    if (m_hwnd && ::IsWindow(m_hwnd)) {
        HWND hwnd = m_hwnd;
        const bool modeless = m_mode == DialogMode::Modeless;
        // The link is cut before DestroyWindow, so messages sent during destruction no longer
        // reach an object that is being torn down.
        ReleaseDialog();
        if (modeless)
            ::DestroyWindow(hwnd);
    }
}

void Dialog::ReleaseDialog()
{
    ::SetWindowLongPtrW(m_hwnd, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(&InertDialogProc));
    Detach();
}

INT_PTR Dialog::DoModal(HWND owner, LPARAM initParam)
{
    if (m_hwnd)
        return -1;
    HINSTANCE module = Module().FindResourceModule(MAKEINTRESOURCEW(m_templateId), RT_DIALOG);
    if (!module)
        return -1;
    m_mode = DialogMode::Modal;
    m_initParam = initParam;
    m_creating = this;
    const INT_PTR result =
        ::DialogBoxParamW(module, MAKEINTRESOURCEW(m_templateId), owner, &StartDialogProc, initParam);
    // Still this object only when no message reached StartDialogProc, as when creation failed;
    // left there, it would be bound to the next dialog's window.
    if (m_creating == this)
        m_creating = nullptr;
    m_mode = DialogMode::None;
    return result;
}

HWND Dialog::Create(HWND owner, LPARAM initParam)
{
    if (m_hwnd)
        return nullptr;
    HINSTANCE module = Module().FindResourceModule(MAKEINTRESOURCEW(m_templateId), RT_DIALOG);
    if (!module)
        return nullptr;
    m_mode = DialogMode::Modeless;
    m_initParam = initParam;
    m_creating = this;
    HWND hwnd =
        ::CreateDialogParamW(module, MAKEINTRESOURCEW(m_templateId), owner, &StartDialogProc, initParam);
    if (m_creating == this)
        m_creating = nullptr;
    // On success the mode stays until DialogProc sees WM_NCDESTROY, since the window can outlive
    // this call.
    if (!hwnd)
        m_mode = DialogMode::None;
    return hwnd;
}

bool Dialog::EndDialog(INT_PTR result)
{
    if (!m_hwnd)
        return false;
    if (m_mode == DialogMode::Modal)
        return ::EndDialog(m_hwnd, result) != FALSE;
    return ::DestroyWindow(m_hwnd) != FALSE;
}

INT_PTR CALLBACK Dialog::StartDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowBase* self = m_creating;
    if (!self)
        return FALSE;
    // Cleared before the message is handled, so a handler can open another dialog, which puts its
    // own object here.
    m_creating = nullptr;
    static_cast<Dialog*>(self)->Attach(hwnd);
    ::SetWindowLongPtrW(hwnd, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(&DialogProc));
    return DialogProc(hwnd, message, wParam, lParam);
}

INT_PTR CALLBACK Dialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = static_cast<Dialog*>(FromHandle(hwnd));
    if (!self)
        return FALSE;

    Message m;
    m.hwnd = hwnd;
    m.id = message;
    m.wParam = wParam;
    m.lParam = lParam;
    const bool handled = self->DispatchToObject(m);

    // A handled WM_CLOSE with result 0 stores 0 in DWLP_MSGRESULT and returns TRUE, a handled
    // WM_CTLCOLORDLG returns its brush, and an unhandled WM_COMMAND returns FALSE, which leaves it
    // to the dialog manager.
    INT_PTR answer = FALSE;
    if (!handled) {
        answer = message == WM_INITDIALOG ? TRUE : FALSE;
    } else if (ReturnsDirectly(message)) {
        answer = static_cast<INT_PTR>(m.result);
    } else if (message != WM_NCDESTROY) {
        ::SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, m.result);
        answer = TRUE;
    }
    if (message == WM_NCDESTROY) {
        self->m_mode = DialogMode::None;
        self->FinishLastMessage(hwnd);
    }
    self->RunPendingFinalMessage(hwnd);
    return answer;
}

}  // namespace tamo::ui
