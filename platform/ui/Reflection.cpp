#include "platform/ui/Reflection.h"

#include "platform/ui/MessageOrigin.h"
#include "platform/ui/WindowBase.h"

namespace tamo::ui {

HWND NotificationSource(const Message& m)
{
    switch (m.id) {
        case WM_COMMAND:
        case WM_VKEYTOITEM:
        case WM_CHARTOITEM:
        case WM_HSCROLL:
        case WM_VSCROLL:
            return reinterpret_cast<HWND>(m.lParam);
        case WM_NOTIFY:
            return m.lParam ? reinterpret_cast<const NMHDR*>(m.lParam)->hwndFrom : nullptr;
        case WM_DRAWITEM:  // wParam 0: a menu item
            return m.wParam && m.lParam ? reinterpret_cast<const DRAWITEMSTRUCT*>(m.lParam)->hwndItem
                                        : nullptr;
        case WM_MEASUREITEM:
            return m.wParam && m.lParam
                       ? ::GetDlgItem(
                             m.hwnd,
                             static_cast<int>(reinterpret_cast<const MEASUREITEMSTRUCT*>(m.lParam)->CtlID))
                       : nullptr;
        case WM_COMPAREITEM:
            return m.wParam && m.lParam ? reinterpret_cast<const COMPAREITEMSTRUCT*>(m.lParam)->hwndItem
                                        : nullptr;
        case WM_DELETEITEM:
            return m.wParam && m.lParam ? reinterpret_cast<const DELETEITEMSTRUCT*>(m.lParam)->hwndItem
                                        : nullptr;
        default:
            return nullptr;
    }
}

bool ReflectNotification(Message& m)
{
    HWND control = NotificationSource(m);
    // Only our own controls know OCM_ messages; a system control answers them
    // with 0, which would wrongly replace the parent's default processing.
    // A window of ours above this one (a page's sheet) is no control of it:
    // its notifications are the page's own to handle.
    if (!control || !::IsChild(m.hwnd, control) || !WindowBase::FromHandle(control))
        return false;
    Message reflected;
    reflected.hwnd = control;
    reflected.id = OCM__BASE + m.id;
    reflected.wParam = m.wParam;
    reflected.lParam = m.lParam;
    const MessageOrigin::Reflecting mark(reflected);
    m.result = ::SendMessageW(control, reflected.id, m.wParam, m.lParam);
    m.handled = true;
    return true;
}

}  // namespace tamo::ui
