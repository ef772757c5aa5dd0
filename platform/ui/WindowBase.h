#pragma once
// A C++ object that receives the messages of one window through its message
// map: the base of window, dialog and control classes. The object is found
// from the window through a window property, so each object has its own
// window procedure state and GWLP_USERDATA stays free for the program.
//
// Messages that the map leaves unhandled go to the default processing: the
// procedure the window had before it was taken over (subclassing), the base
// class's procedure (superclassing) or DefWindowProc.
#include <windows.h>

#include <functional>
#include <map>

#include "platform/ui/Message.h"
#include "platform/ui/MessageMap.h"
#include "platform/ui/Window.h"

namespace tamo::ui {

class WindowBase : public Window {
public:
    WindowBase() = default;
    WindowBase(const WindowBase&) = delete;
    WindowBase& operator=(const WindowBase&) = delete;
    // A window that still exists is handed back to its default processing.
    virtual ~WindowBase();

    // Message-map dispatch: map 0 holds the window's own messages, other
    // numbers the messages of contained windows (see ContainedWindow).
    virtual bool ProcessWindowMessage(Message& message);
    // Runs after WM_NCDESTROY, once the object has let go of the window; an
    // object that owns itself may delete itself here.
    virtual void OnFinalMessage(HWND hwnd);

    // The object that receives the window's messages, or null.
    static WindowBase* FromHandle(HWND hwnd);

    // Takes over an existing window (a control of a dialog template, usually).
    // Fails when this object already has a window or the window already
    // belongs to an object.
    bool SubclassWindow(HWND hwnd);
    // Gives the window its own procedure back; null when the procedure was
    // replaced after ours, in which case the window stays ours.
    HWND UnsubclassWindow();

    // The default processing of a message, for handlers that run it first or
    // after their own work.
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The default processing of the message now being handled. (A dialog's
    // handler clears Message::handled instead.)
    LRESULT DefaultProcessing();

    // A window timer whose ticks run `tick` on this object; replaces a timer
    // with the same id.
    bool StartTimer(UINT_PTR id, UINT intervalMs, std::function<void()> tick);
    void StopTimer(UINT_PTR id);

protected:
    MessageMap& Messages() { return m_messages; }
    MessageMap& AltMessages(DWORD mapId) { return m_altMessages[mapId]; }

    // Connects object and window; used by the creation paths.
    void Attach(HWND hwnd);
    // Forgets the window after its last message.
    void Detach();
    // Called when the object dies while its window lives: stops sending the
    // window's messages to the object.
    void Release();
    // Runs the tick of a timer started with StartTimer; true when it was one.
    bool RunBoundTimer(const Message& message);
    // Hands one message to the timers and the map; true when handled.
    bool DispatchToObject(Message& message);
    // After WM_NCDESTROY: lets go of the window, final message pending.
    void FinishLastMessage(HWND hwnd);
    // Runs OnFinalMessage once no message of the window is being handled.
    void RunPendingFinalMessage(HWND hwnd);

    static LRESULT CALLBACK StartWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    // The object whose window is being created on this thread; taken by the
    // first message of the new window.
    static thread_local WindowBase* m_creating;

    WNDPROC m_superProc = ::DefWindowProcW;
    const Message* m_current = nullptr;
    bool m_subclassed = false;
    int m_depth = 0;  // messages of this window being handled, nested
    bool m_finalPending = false;

private:
    MessageMap m_messages;
    std::map<DWORD, MessageMap> m_altMessages;
    std::map<UINT_PTR, std::function<void()>> m_timers;
};

}  // namespace tamo::ui
