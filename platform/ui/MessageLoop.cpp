/*
 * Pumps a thread's messages: one taken from the queue goes through the filters and, unless a
 * filter claims it, is translated and dispatched. Idle handlers run when the queue is found empty
 * while idlePending is set, just before the loop waits in GetMessageW. Both lists hold plain
 * pointers without null or duplicate entries, and are walked by copy so that callbacks may change
 * them.
 */
#include "platform/ui/MessageLoop.h"

#include <algorithm>

namespace tamo::ui {

namespace {

template <typename T>
void AddOnce(std::vector<T*>& list, T* item)
{
    if (item && std::find(list.begin(), list.end(), item) == list.end())
        list.push_back(item);
}

template <typename T>
bool RemoveFrom(std::vector<T*>& list, T* item)
{
    auto found = std::find(list.begin(), list.end(), item);
    if (found == list.end())
        return false;
    list.erase(found);
    return true;
}

// Blinking caret timer: arrives regularly while the user does nothing.
constexpr UINT kSystemTimerMessage = 0x0118;

}  // namespace

void MessageLoop::AddMessageFilter(MessageFilter* filter)
{
    AddOnce(m_filters, filter);
}
bool MessageLoop::RemoveMessageFilter(MessageFilter* filter)
{
    return RemoveFrom(m_filters, filter);
}
void MessageLoop::AddIdleHandler(IdleHandler* handler)
{
    AddOnce(m_idleHandlers, handler);
}
bool MessageLoop::RemoveIdleHandler(IdleHandler* handler)
{
    return RemoveFrom(m_idleHandlers, handler);
}

bool MessageLoop::PreTranslateMessage(MSG& message)
{
    // A filter may remove itself or another one while it runs: walk a copy and
    // skip the ones that are gone.
    const std::vector<MessageFilter*> snapshot(m_filters.rbegin(), m_filters.rend());
    for (MessageFilter* filter : snapshot) {
        // Filters added during the walk are not in the copy and wait for the next one.
        if (std::find(m_filters.begin(), m_filters.end(), filter) == m_filters.end())
            continue;
        if (filter->PreTranslateMessage(message))
            return true;
    }
    return false;
}

void MessageLoop::RunIdleHandlers()
{
    const std::vector<IdleHandler*> snapshot = m_idleHandlers;
    for (IdleHandler* handler : snapshot) {
        if (std::find(m_idleHandlers.begin(), m_idleHandlers.end(), handler) == m_idleHandlers.end())
            continue;
        handler->OnIdle();
    }
}

bool MessageLoop::IsIdleMessage(const MSG& message)
{
    return message.message == WM_PAINT || message.message == kSystemTimerMessage;
}

int MessageLoop::Run()
{
    bool idlePending = true;
    MSG message = {};
    for (;;) {
        // PM_NOREMOVE leaves the message for GetMessageW. A key press sets the flag and the
        // handlers run once the queue is empty; a caret blink after that leaves it false, so the
        // loop waits again without another run.
        if (idlePending && !::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) {
            idlePending = false;
            RunIdleHandlers();
        }
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        if (got == -1)
            continue;  // only an invalid window filter makes it fail; none is given
        // WM_QUIT ends the loop here, before the filters could see it.
        if (!got)
            return static_cast<int>(message.wParam);
        if (!PreTranslateMessage(message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        // A message claimed by a filter also asks for an idle run, since the filter may have
        // changed something.
        if (!IsIdleMessage(message))
            idlePending = true;
    }
}

}  // namespace tamo::ui
