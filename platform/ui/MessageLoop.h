#pragma once
// A thread's message loop with message filters (they see every message before
// it is translated and dispatched) and idle handlers (run once each time the
// queue has run empty after at least one message).
#include <windows.h>

#include <vector>

namespace tamo::ui {

class MessageFilter {
public:
    // True when the message was handled and must not be dispatched.
    virtual bool PreTranslateMessage(MSG& message) = 0;

protected:
    ~MessageFilter() = default;
};

class IdleHandler {
public:
    virtual void OnIdle() = 0;

protected:
    ~IdleHandler() = default;
};

class MessageLoop {
public:
    // Filters and handlers are not owned; each must be removed before it dies.
    // Adding one twice has no effect.
    void AddMessageFilter(MessageFilter* filter);
    bool RemoveMessageFilter(MessageFilter* filter);
    void AddIdleHandler(IdleHandler* handler);
    bool RemoveIdleHandler(IdleHandler* handler);

    // Runs until WM_QUIT; returns its exit code (the wParam).
    int Run();

    // Offers the message to the filters, the most recently added first.
    bool PreTranslateMessage(MSG& message);
    void RunIdleHandlers();

    // Messages after which the idle handlers need not run again (paint and the
    // caret blink timer keep coming while nothing changes).
    static bool IsIdleMessage(const MSG& message);

private:
    std::vector<MessageFilter*> m_filters;
    std::vector<IdleHandler*> m_idleHandlers;
};

}  // namespace tamo::ui
