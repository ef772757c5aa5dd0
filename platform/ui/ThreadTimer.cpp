#include "platform/ui/ThreadTimer.h"

#include <map>

namespace tamo::ui {

namespace {

// Thread timer ids are unique per thread, and the ticks arrive on the thread
// that started the timer.
thread_local std::map<UINT_PTR, ThreadTimer*> t_timers;

}  // namespace

bool ThreadTimer::Start(UINT intervalMs, std::function<void()> tick)
{
    Stop();
    const UINT_PTR id = ::SetTimer(nullptr, 0, intervalMs, &TimerProc);
    if (!id)
        return false;
    m_id = id;
    m_tick = std::move(tick);
    t_timers[id] = this;
    return true;
}

void ThreadTimer::Stop()
{
    if (!m_id)
        return;
    ::KillTimer(nullptr, m_id);
    t_timers.erase(m_id);
    m_id = 0;
}

void CALLBACK ThreadTimer::TimerProc(HWND, UINT, UINT_PTR id, DWORD)
{
    auto found = t_timers.find(id);
    if (found == t_timers.end())
        return;
    // Run a copy: the callback may stop or restart the timer.
    const std::function<void()> tick = found->second->m_tick;
    if (tick)
        tick();
}

}  // namespace tamo::ui
