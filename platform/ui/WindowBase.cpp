/*
 * Routes the messages of a window to the C++ object stored in one of its window properties.
 * WindowProc looks the object up, DispatchToObject offers the message to its bound timers and then
 * to its message maps, and what stays unhandled goes to m_superProc. A window arrives through
 * SubclassWindow or, when newly created, through StartWindowProc, which takes the object from
 * m_creating. WM_NCDESTROY cuts the tie, and OnFinalMessage follows once m_depth is back to zero.
 */
#include "platform/ui/WindowBase.h"

#include "platform/ui/MessageOrigin.h"

namespace tamo::ui {

namespace {

// Name of the window property that points at the object.
constexpr wchar_t kObjectProperty[] = L"TamoUi.WindowObject";
// Left on a window whose object died while someone else's procedure was
// chained after ours: where its messages must go from then on.
constexpr wchar_t kOrphanProcProperty[] = L"TamoUi.OrphanProc";

LRESULT OrphanWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Read before the property is removed below, so that WM_NCDESTROY itself still reaches the
    // stored procedure.
    auto proc = reinterpret_cast<WNDPROC>(::GetPropW(hwnd, kOrphanProcProperty));
    if (!proc)
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    if (message == WM_NCDESTROY)
        ::RemovePropW(hwnd, kOrphanProcProperty);
    return ::CallWindowProcW(proc, hwnd, message, wParam, lParam);
}

}  // namespace

// Per thread because CreateWindowExW sends a window's first messages on the calling thread, so
// creations on two threads cannot take each other's object.
thread_local WindowBase* WindowBase::m_creating = nullptr;

WindowBase::~WindowBase()
{
    if (m_hwnd && ::IsWindow(m_hwnd))
        Release();
}

void WindowBase::Release()
{
    for (const auto& timer : m_timers)
        ::KillTimer(m_hwnd, timer.first);
    m_timers.clear();
    // Put the old procedure back only while ours is on top; otherwise the write would cut out the
    // procedure installed after ours.
    if (::GetWindowLongPtrW(m_hwnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&WindowProc)) {
        ::SetWindowLongPtrW(m_hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_superProc));
    } else {
        // Our procedure stays in the chain; it passes everything on from now on.
        ::SetPropW(m_hwnd, kOrphanProcProperty, reinterpret_cast<HANDLE>(m_superProc));
    }
    ::RemovePropW(m_hwnd, kObjectProperty);
    m_hwnd = nullptr;
}

WindowBase* WindowBase::FromHandle(HWND hwnd)
{
    return hwnd ? static_cast<WindowBase*>(::GetPropW(hwnd, kObjectProperty)) : nullptr;
}

void WindowBase::Attach(HWND hwnd)
{
    MessageOrigin::GuardThreadQueue();
    m_hwnd = hwnd;
    ::SetPropW(hwnd, kObjectProperty, this);
}

// m_superProc is kept: an outer WindowProc call may still have an unhandled message to pass to it
// after the window is gone. Timers are merely forgotten here, so a caller whose window lives on
// has to kill them first.
void WindowBase::Detach()
{
    ::RemovePropW(m_hwnd, kObjectProperty);
    m_hwnd = nullptr;
    m_subclassed = false;
    m_timers.clear();
}

bool WindowBase::ProcessWindowMessage(Message& message)
{
    if (message.mapId == 0)
        return m_messages.Dispatch(message);
    auto map = m_altMessages.find(message.mapId);
    return map != m_altMessages.end() && map->second.Dispatch(message);
}

void WindowBase::OnFinalMessage(HWND) {}

bool WindowBase::SubclassWindow(HWND hwnd)
{
    if (m_hwnd || !hwnd || !::IsWindow(hwnd) || FromHandle(hwnd))
        return false;
    // Attach first, so that a message arriving right after the procedure is swapped already finds
    // the object.
    Attach(hwnd);
    m_superProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowProc)));
    if (!m_superProc) {
        ::RemovePropW(hwnd, kObjectProperty);
        m_hwnd = nullptr;
        m_superProc = ::DefWindowProcW;
        return false;
    }
    m_subclassed = true;
    return true;
}

HWND WindowBase::UnsubclassWindow()
{
    if (!m_subclassed || !m_hwnd)
        return nullptr;
    if (::GetWindowLongPtrW(m_hwnd, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(&WindowProc))
        return nullptr;
    HWND hwnd = m_hwnd;
    for (const auto& timer : m_timers)
        ::KillTimer(hwnd, timer.first);
    ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_superProc));
    Detach();
    m_superProc = ::DefWindowProcW;
    return hwnd;
}

LRESULT WindowBase::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::CallWindowProcW(m_superProc, m_hwnd, message, wParam, lParam);
}

LRESULT WindowBase::DefaultProcessing()
{
    if (!m_current)
        return 0;
    // The handle comes from the message, since m_hwnd is already null if the handler destroyed the
    // window.
    return ::CallWindowProcW(m_superProc, m_current->hwnd, m_current->id, m_current->wParam,
                             m_current->lParam);
}

bool WindowBase::StartTimer(UINT_PTR id, UINT intervalMs, std::function<void()> tick)
{
    if (!m_hwnd || !tick || !::SetTimer(m_hwnd, id, intervalMs, nullptr))
        return false;
    m_timers[id] = std::move(tick);
    return true;
}

void WindowBase::StopTimer(UINT_PTR id)
{
    // KillTimer leaves a WM_TIMER that is already queued; with its entry erased, that one falls
    // through to the message map.
    if (m_timers.erase(id) && m_hwnd)
        ::KillTimer(m_hwnd, id);
}

bool WindowBase::DispatchToObject(Message& message)
{
    if (!MessageOrigin::Trusted(message)) {
        // A pointer from another thread or process: answered, never followed.
        message.result = 0;
        message.handled = true;
        return true;
    }
    const MessageOrigin::Frame frame;
    // Handlers may send messages to their own window, so the outer message is saved and m_depth
    // counts the nesting.
    const Message* outer = m_current;
    m_current = &message;
    ++m_depth;
    const bool handled = RunBoundTimer(message) || ProcessWindowMessage(message);
    --m_depth;
    m_current = outer;
    return handled;
}

void WindowBase::FinishLastMessage(HWND)
{
    Detach();
    m_finalPending = true;
}

void WindowBase::RunPendingFinalMessage(HWND hwnd)
{
    // A window destroyed by one of its own handlers gets its final message
    // only when that handler has returned: the object may delete itself there.
    if (m_finalPending && m_depth == 0) {
        // Cleared first, because OnFinalMessage may delete the object. Example: a handler at depth
        // 1 destroys its window; WM_NCDESTROY raises the depth to 2 and leaves it at 1, so nothing
        // runs until the outer WindowProc call sees 0.
        m_finalPending = false;
        OnFinalMessage(hwnd);
    }
}

bool WindowBase::RunBoundTimer(const Message& message)
{
    if (message.id != WM_TIMER)
        return false;
    auto timer = m_timers.find(message.wParam);
    if (timer == m_timers.end())
        return false;
    // The tick may stop or replace its own timer: run a copy.
    const std::function<void()> tick = timer->second;
    tick();
    return true;
}

LRESULT CALLBACK WindowBase::StartWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowBase* self = m_creating;
    if (!self)
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    // Emptied before the message is passed on, so a handler that creates another window finds the
    // slot free for it.
    m_creating = nullptr;
    self->Attach(hwnd);
    ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowProc));
    return WindowProc(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK WindowBase::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowBase* self = FromHandle(hwnd);
    if (!self)
        return OrphanWindowProc(hwnd, message, wParam, lParam);

    Message m;
    m.hwnd = hwnd;
    m.id = message;
    m.wParam = wParam;
    m.lParam = lParam;
    const bool handled = self->DispatchToObject(m);
    LRESULT result = m.result;
    if (message != WM_NCDESTROY) {
        if (!handled)
            result = ::CallWindowProcW(self->m_superProc, hwnd, message, wParam, lParam);
    } else {
        // Last message: give the window back before the object may go away.
        if (::GetWindowLongPtrW(hwnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&WindowProc)) {
            ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(self->m_superProc));
        }
        if (!handled)
            result = ::CallWindowProcW(self->m_superProc, hwnd, message, wParam, lParam);
        self->FinishLastMessage(hwnd);
    }
    // This may delete the object: afterwards only the local result is used.
    self->RunPendingFinalMessage(hwnd);
    return result;
}

}  // namespace tamo::ui
