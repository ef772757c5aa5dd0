#include "platform/ui/ThreadTimer.h"

#include <map>

namespace tamo::ui {

namespace {

// Thread timer ids are unique per thread, and the ticks arrive on the thread
// that started the timer.
thread_local std::map<UINT_PTR, ThreadTimer*> t_timers;

}  // namespace

bool ThreadTimer::Start(UINT intervalMs, std::function<void()> tick) {
  Stop();
  const UINT_PTR id = ::SetTimer(nullptr, 0, intervalMs, &TimerProc);
  if (!id) return false;
  id_ = id;
  tick_ = std::move(tick);
  t_timers[id] = this;
  return true;
}

void ThreadTimer::Stop() {
  if (!id_) return;
  ::KillTimer(nullptr, id_);
  t_timers.erase(id_);
  id_ = 0;
}

void CALLBACK ThreadTimer::TimerProc(HWND, UINT, UINT_PTR id, DWORD) {
  auto found = t_timers.find(id);
  if (found == t_timers.end()) return;
  // Run a copy: the callback may stop or restart the timer.
  const std::function<void()> tick = found->second->tick_;
  if (tick) tick();
}

}  // namespace tamo::ui
