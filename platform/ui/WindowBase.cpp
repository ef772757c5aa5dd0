#include "platform/ui/WindowBase.h"

namespace tamo::ui {

namespace {

// Name of the window property that points at the object.
constexpr wchar_t kObjectProperty[] = L"TamoUi.WindowObject";
// Left on a window whose object died while someone else's procedure was
// chained after ours: where its messages must go from then on.
constexpr wchar_t kOrphanProcProperty[] = L"TamoUi.OrphanProc";

LRESULT OrphanWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto proc = reinterpret_cast<WNDPROC>(::GetPropW(hwnd, kOrphanProcProperty));
  if (!proc) return ::DefWindowProcW(hwnd, message, wParam, lParam);
  if (message == WM_NCDESTROY) ::RemovePropW(hwnd, kOrphanProcProperty);
  return ::CallWindowProcW(proc, hwnd, message, wParam, lParam);
}

}  // namespace

thread_local WindowBase* WindowBase::creating_ = nullptr;

WindowBase::~WindowBase() {
  if (hwnd_ && ::IsWindow(hwnd_)) Release();
}

void WindowBase::Release() {
  for (const auto& timer : timers_) ::KillTimer(hwnd_, timer.first);
  timers_.clear();
  if (::GetWindowLongPtrW(hwnd_, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&WindowProc)) {
    ::SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(superProc_));
  } else {
    // Our procedure stays in the chain; it passes everything on from now on.
    ::SetPropW(hwnd_, kOrphanProcProperty, reinterpret_cast<HANDLE>(superProc_));
  }
  ::RemovePropW(hwnd_, kObjectProperty);
  hwnd_ = nullptr;
}

WindowBase* WindowBase::FromHandle(HWND hwnd) {
  return hwnd ? static_cast<WindowBase*>(::GetPropW(hwnd, kObjectProperty)) : nullptr;
}

void WindowBase::Attach(HWND hwnd) {
  hwnd_ = hwnd;
  ::SetPropW(hwnd, kObjectProperty, this);
}

void WindowBase::Detach() {
  ::RemovePropW(hwnd_, kObjectProperty);
  hwnd_ = nullptr;
  subclassed_ = false;
  timers_.clear();
}

bool WindowBase::ProcessWindowMessage(Message& message) {
  if (message.mapId == 0) return messages_.Dispatch(message);
  auto map = altMessages_.find(message.mapId);
  return map != altMessages_.end() && map->second.Dispatch(message);
}

void WindowBase::OnFinalMessage(HWND) {}

bool WindowBase::SubclassWindow(HWND hwnd) {
  if (hwnd_ || !hwnd || !::IsWindow(hwnd) || FromHandle(hwnd)) return false;
  Attach(hwnd);
  superProc_ = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowProc)));
  if (!superProc_) {
    ::RemovePropW(hwnd, kObjectProperty);
    hwnd_ = nullptr;
    superProc_ = ::DefWindowProcW;
    return false;
  }
  subclassed_ = true;
  return true;
}

HWND WindowBase::UnsubclassWindow() {
  if (!subclassed_ || !hwnd_) return nullptr;
  if (::GetWindowLongPtrW(hwnd_, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(&WindowProc)) return nullptr;
  HWND hwnd = hwnd_;
  for (const auto& timer : timers_) ::KillTimer(hwnd, timer.first);
  ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(superProc_));
  Detach();
  superProc_ = ::DefWindowProcW;
  return hwnd;
}

LRESULT WindowBase::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::CallWindowProcW(superProc_, hwnd_, message, wParam, lParam);
}

LRESULT WindowBase::DefaultProcessing() {
  if (!current_) return 0;
  return ::CallWindowProcW(superProc_, current_->hwnd, current_->id, current_->wParam, current_->lParam);
}

bool WindowBase::StartTimer(UINT_PTR id, UINT intervalMs, std::function<void()> tick) {
  if (!hwnd_ || !tick || !::SetTimer(hwnd_, id, intervalMs, nullptr)) return false;
  timers_[id] = std::move(tick);
  return true;
}

void WindowBase::StopTimer(UINT_PTR id) {
  if (timers_.erase(id) && hwnd_) ::KillTimer(hwnd_, id);
}

bool WindowBase::DispatchToObject(Message& message) {
  const Message* outer = current_;
  current_ = &message;
  ++depth_;
  const bool handled = RunBoundTimer(message) || ProcessWindowMessage(message);
  --depth_;
  current_ = outer;
  return handled;
}

void WindowBase::FinishLastMessage(HWND) {
  Detach();
  finalPending_ = true;
}

void WindowBase::RunPendingFinalMessage(HWND hwnd) {
  // A window destroyed by one of its own handlers gets its final message
  // only when that handler has returned: the object may delete itself there.
  if (finalPending_ && depth_ == 0) {
    finalPending_ = false;
    OnFinalMessage(hwnd);
  }
}

bool WindowBase::RunBoundTimer(const Message& message) {
  if (message.id != WM_TIMER) return false;
  auto timer = timers_.find(message.wParam);
  if (timer == timers_.end()) return false;
  // The tick may stop or replace its own timer: run a copy.
  const std::function<void()> tick = timer->second;
  tick();
  return true;
}

LRESULT CALLBACK WindowBase::StartWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowBase* self = creating_;
  if (!self) return ::DefWindowProcW(hwnd, message, wParam, lParam);
  creating_ = nullptr;
  self->Attach(hwnd);
  ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowProc));
  return WindowProc(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK WindowBase::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowBase* self = FromHandle(hwnd);
  if (!self) return OrphanWindowProc(hwnd, message, wParam, lParam);

  Message m;
  m.hwnd = hwnd;
  m.id = message;
  m.wParam = wParam;
  m.lParam = lParam;
  const bool handled = self->DispatchToObject(m);
  LRESULT result = m.result;
  if (message != WM_NCDESTROY) {
    if (!handled) result = ::CallWindowProcW(self->superProc_, hwnd, message, wParam, lParam);
  } else {
    // Last message: give the window back before the object may go away.
    if (::GetWindowLongPtrW(hwnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&WindowProc)) {
      ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(self->superProc_));
    }
    if (!handled) result = ::CallWindowProcW(self->superProc_, hwnd, message, wParam, lParam);
    self->FinishLastMessage(hwnd);
  }
  self->RunPendingFinalMessage(hwnd);
  return result;
}

}  // namespace tamo::ui
