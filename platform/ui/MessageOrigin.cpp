#include "platform/ui/MessageOrigin.h"

#include <olectl.h>

namespace tamo::ui {

namespace {

thread_local const MessageOrigin::Frame* t_innermostFrame = nullptr;
thread_local const MessageOrigin::Reflecting* t_reflecting = nullptr;

LRESULT CALLBACK VoidPostedPointers(int code, WPARAM removal, LPARAM message)
{
    if (code == HC_ACTION && message) {
        MSG& posted = *reinterpret_cast<MSG*>(message);
        if (MessageOrigin::CarriesPointer(posted.message) || MessageOrigin::IsReflected(posted.message)) {
            posted.message = WM_NULL;
            posted.wParam = 0;
            posted.lParam = 0;
        }
    }
    return ::CallNextHookEx(nullptr, code, removal, message);
}

// The queue hook of one thread, removed when the thread ends.
class QueueHook {
public:
    QueueHook()
        : m_hook(::SetWindowsHookExW(WH_GETMESSAGE, &VoidPostedPointers, nullptr, ::GetCurrentThreadId()))
    {}
    ~QueueHook()
    {
        if (m_hook)
            ::UnhookWindowsHookEx(m_hook);
    }
    QueueHook(const QueueHook&) = delete;
    QueueHook& operator=(const QueueHook&) = delete;

private:
    HHOOK m_hook;
};

}  // namespace

void MessageOrigin::GuardThreadQueue()
{
    thread_local const QueueHook hook;
}

MessageOrigin::Frame::Frame() : m_outer(t_innermostFrame), m_fromOtherThread(SentFromOtherThread())
{
    t_innermostFrame = this;
}

MessageOrigin::Frame::~Frame()
{
    t_innermostFrame = m_outer;
}

MessageOrigin::Reflecting::Reflecting(const Message& reflected) : m_outer(t_reflecting), m_message(reflected)
{
    t_reflecting = this;
}

MessageOrigin::Reflecting::~Reflecting()
{
    t_reflecting = m_outer;
}

bool MessageOrigin::SentFromOtherThread()
{
    // ISMEX_NOSEND covers both a message sent on this thread and one taken
    // from the queue; posted pointer messages are voided by the queue hook.
    return (::InSendMessageEx(nullptr) & (ISMEX_SEND | ISMEX_NOTIFY | ISMEX_CALLBACK)) != 0;
}

bool MessageOrigin::CarriesPointer(UINT message)
{
    switch (message) {
        case WM_NOTIFY:
        case WM_DRAWITEM:
        case WM_MEASUREITEM:
        case WM_COMPAREITEM:
        case WM_DELETEITEM:
            return true;
        default:
            return false;
    }
}

bool MessageOrigin::IsReflected(UINT message)
{
    if (message < OCM__BASE)
        return false;
    switch (message - OCM__BASE) {
        case WM_COMMAND:
        case WM_NOTIFY:
        case WM_DRAWITEM:
        case WM_MEASUREITEM:
        case WM_COMPAREITEM:
        case WM_DELETEITEM:
        case WM_VKEYTOITEM:
        case WM_CHARTOITEM:
        case WM_HSCROLL:
        case WM_VSCROLL:
        case WM_PARENTNOTIFY:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
            return true;
        default:
            return false;
    }
}

bool MessageOrigin::Trusted(const Message& m)
{
    if (IsReflected(m.id)) {
        // Only the innermost reflection on this thread is being delivered.
        const Reflecting* reflecting = t_reflecting;
        return reflecting && reflecting->m_message.hwnd == m.hwnd && reflecting->m_message.id == m.id &&
               reflecting->m_message.wParam == m.wParam && reflecting->m_message.lParam == m.lParam;
    }
    if (!CarriesPointer(m.id) || !SentFromOtherThread())
        return true;
    // Sent from another thread: ours only when it arrives inside the handling
    // of a message that came the same way (nested on this thread), never as
    // a fresh send into a handler that was not itself answering one.
    const Frame* outer = t_innermostFrame;
    return outer && outer->m_fromOtherThread;
}

}  // namespace tamo::ui
