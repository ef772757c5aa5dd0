#pragma once
// A timer without a window, whose ticks run a callback bound to its owner on
// the thread that started it (SetTimer with no window). The thread must
// dispatch messages for the ticks to arrive.
#include <windows.h>

#include <functional>

namespace tamo::ui {

class ThreadTimer {
public:
    ThreadTimer() = default;
    ThreadTimer(const ThreadTimer&) = delete;
    ThreadTimer& operator=(const ThreadTimer&) = delete;
    ~ThreadTimer() { Stop(); }

    // Starts (or restarts with a new interval and callback); false when the
    // system refuses the timer. Must be called on the thread that will tick.
    bool Start(UINT intervalMs, std::function<void()> tick);
    // The tick may stop its own timer.
    void Stop();
    bool IsRunning() const { return m_id != 0; }

private:
    static void CALLBACK TimerProc(HWND hwnd, UINT message, UINT_PTR id, DWORD time);

    UINT_PTR m_id = 0;
    std::function<void()> m_tick;
};

}  // namespace tamo::ui
