#pragma once
// Where a message whose parameters point into memory came from. Such a
// pointer is only good when the message was sent on this thread: a control
// notifying its parent, or our own reflection handing the notification back
// to the control. Another thread or process may post or send the same
// message numbers with a pointer into its own memory, or into nothing.
//
// The window procedures of this library let such messages through only when
// Trusted() says so; the others are answered with 0 and go nowhere else. A
// posted one never gets that far: the thread's queue hook voids it.
#include <windows.h>

#include "platform/ui/Message.h"

namespace tamo::ui {

class MessageOrigin {
public:
    // One message being handled by a window procedure of ours on this thread.
    // While it lives, a notification sent on this thread from inside its
    // handling counts as the thread's own, even when the message itself was
    // sent from another thread (a control answering a message another
    // program sent us notifies its parent on our thread).
    class Frame {
    public:
        Frame();
        ~Frame();
        Frame(const Frame&) = delete;
        Frame& operator=(const Frame&) = delete;

    private:
        friend class MessageOrigin;
        const Frame* m_outer;
        bool m_fromOtherThread;
    };

    // Marks the OCM_ message that our reflection is sending to a control, so
    // that the control takes it; an OCM_ message not marked so is refused.
    class Reflecting {
    public:
        explicit Reflecting(const Message& reflected);
        ~Reflecting();
        Reflecting(const Reflecting&) = delete;
        Reflecting& operator=(const Reflecting&) = delete;

    private:
        friend class MessageOrigin;
        const Reflecting* m_outer;
        Message m_message;
    };

    // Whether the message may be handled: true for every message that
    // carries no pointer; for a notification or owner-draw message, only
    // when it was sent from this thread; for an OCM_ message, only when our
    // reflection sent it.
    static bool Trusted(const Message& message);

    // The messages whose lParam points to a structure of the sender's.
    static bool CarriesPointer(UINT message);
    // The messages that only our reflection sends (OCM__BASE + a control
    // notification).
    static bool IsReflected(UINT message);

    // Whether the message now being handled on this thread was sent from
    // another thread or process (InSendMessageEx).
    static bool SentFromOtherThread();

    // Makes every pointer-carrying message that this thread takes from its
    // queue a WM_NULL: a posted message always comes from outside (our own
    // controls send their notifications), whatever loop takes it (a dialog's,
    // a menu's, the system's). Once per thread; the hook goes with the thread.
    static void GuardThreadQueue();
};

}  // namespace tamo::ui
