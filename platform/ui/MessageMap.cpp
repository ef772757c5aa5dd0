/*
 * Keeps handlers of different kinds in one list and offers a message to them in the order they
 * were added until one takes it. Dispatch walks the list; Run decides for one entry whether it
 * matches, calls its handler and says whether the search ends. The order of registration is
 * therefore the order of precedence: a chain added first sees a message before the handlers behind
 * it.
 */
#include "platform/ui/MessageMap.h"

#include "platform/ui/Reflection.h"

namespace tamo::ui {

void MessageMap::OnMessage(UINT message, Handler handler)
{
    OnMessageRange(message, message, std::move(handler));
}

// Both ends are included; a single message is stored as a range with equal ends, so Run needs only
// one comparison.
void MessageMap::OnMessageRange(UINT first, UINT last, Handler handler)
{
    Entry entry;
    entry.kind = Entry::Kind::Message;
    entry.first = first;
    entry.last = last;
    entry.handler = std::move(handler);
    m_entries.push_back(std::move(entry));
}

void MessageMap::OnCommand(UINT id, CommandHandler handler)
{
    OnCommandRange(id, id, kAnyCode, std::move(handler));
}

// Two numbers mean an id and a code here, but the first and last id in the OnCommandRange overload
// without a code.
void MessageMap::OnCommand(UINT id, UINT code, CommandHandler handler)
{
    OnCommandRange(id, id, code, std::move(handler));
}

void MessageMap::OnCommandRange(UINT firstId, UINT lastId, CommandHandler handler)
{
    OnCommandRange(firstId, lastId, kAnyCode, std::move(handler));
}

void MessageMap::OnCommandRange(UINT firstId, UINT lastId, UINT code, CommandHandler handler)
{
    Entry entry;
    entry.kind = Entry::Kind::Command;
    entry.first = firstId;
    entry.last = lastId;
    entry.code = code;
    entry.command = std::move(handler);
    m_entries.push_back(std::move(entry));
}

void MessageMap::OnCommandCode(UINT code, CommandHandler handler)
{
    // The id is the 16-bit low word of wParam, so 0 to 0xFFFF covers every value it can have.
    OnCommandRange(0, 0xFFFF, code, std::move(handler));
}

void MessageMap::OnNotify(UINT id, UINT code, NotifyHandler handler)
{
    Entry entry;
    entry.kind = Entry::Kind::Notify;
    entry.first = id;
    entry.last = id;
    entry.code = code;
    entry.notify = std::move(handler);
    m_entries.push_back(std::move(entry));
}

void MessageMap::OnNotifyCode(UINT code, NotifyHandler handler)
{
    Entry entry;
    entry.kind = Entry::Kind::Notify;
    entry.first = 0;
    entry.last = 0xFFFFFFFF;
    entry.code = code;
    entry.notify = std::move(handler);
    m_entries.push_back(std::move(entry));
}

void MessageMap::OnTimer(UINT_PTR timerId, TimerHandler handler)
{
    Entry entry;
    entry.kind = Entry::Kind::Timer;
    entry.timerId = timerId;
    entry.timer = std::move(handler);
    m_entries.push_back(std::move(entry));
}

void MessageMap::Chain(ChainHandler handler)
{
    Entry entry;
    entry.kind = Entry::Kind::Chain;
    entry.chain = std::move(handler);
    m_entries.push_back(std::move(entry));
}

void MessageMap::ReflectNotifications()
{
    Entry entry;
    entry.kind = Entry::Kind::Reflect;
    m_entries.push_back(std::move(entry));
}

bool MessageMap::Run(const Entry& entry, Message& m) const
{
    switch (entry.kind) {
        case Entry::Kind::Message:
            if (m.id < entry.first || m.id > entry.last)
                return false;
            // Set before the call so that the handler can clear it; the search then goes on, and
            // the result stays until a later entry overwrites it.
            m.handled = true;
            m.result = entry.handler(m);
            return m.handled;
        case Entry::Kind::Command: {
            if (m.id != WM_COMMAND)
                return false;
            // A control with id 5 sending code 0 gives wParam 5: low word 5, high word 0.
            const WORD id = LOWORD(m.wParam);
            const WORD code = HIWORD(m.wParam);
            if (id < entry.first || id > entry.last)
                return false;
            if (entry.code != kAnyCode && entry.code != code)
                return false;
            m.handled = true;
            // Command handlers return nothing, so a matching one ends the search with result 0 and
            // cannot decline the message.
            m.result = 0;
            entry.command(code, id, reinterpret_cast<HWND>(m.lParam));
            return true;
        }
        case Entry::Kind::Notify: {
            if (m.id != WM_NOTIFY || !m.lParam)
                return false;
            NMHDR& header = *reinterpret_cast<NMHDR*>(m.lParam);
            if (header.idFrom < entry.first || header.idFrom > entry.last)
                return false;
            if (entry.code != kAnyCode && entry.code != header.code)
                return false;
            m.handled = true;
            m.result = entry.notify(header);
            return true;
        }
        case Entry::Kind::Timer:
            if (m.id != WM_TIMER || m.wParam != entry.timerId)
                return false;
            m.handled = true;
            m.result = 0;
            entry.timer();
            return true;
        case Entry::Kind::Chain:
            m.handled = true;
            // The returned value alone decides whether the search ends; the handled flag is not
            // looked at here.
            return entry.chain(m);
        case Entry::Kind::Reflect:
            return ReflectNotification(m);
    }
    return false;
}

bool MessageMap::Dispatch(Message& m) const
{
    // A handler must not add entries to this map while it runs: growing the vector would
    // invalidate this loop and the entry being run.
    for (const Entry& entry : m_entries) {
        if (Run(entry, m))
            return true;
    }
    // An entry may have set the flag and then declined, so it is cleared for the caller.
    m.handled = false;
    return false;
}

}  // namespace tamo::ui
