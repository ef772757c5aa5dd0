#pragma once
// A message map: an ordered table of handlers searched for each message; the
// first entry that matches and leaves the message handled ends the search.
//
//   m_messages.OnMessage(WM_SIZE, [this](Message& m) { Layout(); return 0; });
//   m_messages.OnCommand(IDOK, [this](WORD, WORD, HWND) { EndDialog(IDOK); });
//   m_messages.OnNotify(IDC_LIST, LVN_ITEMCHANGED, [this](NMHDR& n) { ...; return 0; });
//   m_messages.Chain([this](Message& m) { return m_updater.ProcessWindowMessage(m); });
//   m_messages.ReflectNotifications();
#include <windows.h>

#include <functional>
#include <vector>

#include "platform/ui/Message.h"

namespace tamo::ui {

class MessageMap {
public:
    using Handler = std::function<LRESULT(Message&)>;
    using CommandHandler = std::function<void(WORD code, WORD id, HWND control)>;
    using NotifyHandler = std::function<LRESULT(NMHDR&)>;
    using TimerHandler = std::function<void()>;
    // Answers true when it handled the message (and set its result).
    using ChainHandler = std::function<bool(Message&)>;

    // Any notification code matches.
    static constexpr UINT kAnyCode = 0xFFFFFFFF;

    void OnMessage(UINT message, Handler handler);
    void OnMessageRange(UINT first, UINT last, Handler handler);
    // WM_COMMAND from a menu, an accelerator or a control with this id.
    void OnCommand(UINT id, CommandHandler handler);
    void OnCommand(UINT id, UINT code, CommandHandler handler);
    void OnCommandRange(UINT firstId, UINT lastId, CommandHandler handler);
    void OnCommandRange(UINT firstId, UINT lastId, UINT code, CommandHandler handler);
    // WM_COMMAND with this notification code from any control.
    void OnCommandCode(UINT code, CommandHandler handler);
    void OnNotify(UINT id, UINT code, NotifyHandler handler);
    void OnNotifyCode(UINT code, NotifyHandler handler);
    void OnTimer(UINT_PTR timerId, TimerHandler handler);
    void Chain(ChainHandler handler);
    // Control notifications (WM_COMMAND, WM_NOTIFY, owner-draw and scroll
    // messages) go back to the control that sent them as OCM_ messages.
    void ReflectNotifications();

    // Runs the matching entries; true when one handled the message.
    bool Dispatch(Message& message) const;
    bool Empty() const { return m_entries.empty(); }

private:
    struct Entry {
        enum class Kind { Message, Command, Notify, Timer, Chain, Reflect };
        Kind kind = Kind::Message;
        UINT first = 0;
        UINT last = 0;
        UINT code = kAnyCode;
        UINT_PTR timerId = 0;
        Handler handler;
        CommandHandler command;
        NotifyHandler notify;
        TimerHandler timer;
        ChainHandler chain;
    };

    bool Run(const Entry& entry, Message& message) const;

    std::vector<Entry> m_entries;
};

}  // namespace tamo::ui
