#include "platform/ui/WindowBase.h"

namespace tamo::ui {

namespace {

// Name of the window property that points at the object.
constexpr wchar_t kObjectProperty[] = L"TamoUi.WindowObject";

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
  if (!self) return ::DefWindowProcW(hwnd, message, wParam, lParam);

  Message m;
  m.hwnd = hwnd;
  m.id = message;
  m.wParam = wParam;
  m.lParam = lParam;
  const Message* outer = self->current_;
  self->current_ = &m;

  const bool handled = self->RunBoundTimer(m) || self->ProcessWindowMessage(m);
  self->current_ = outer;

  if (message != WM_NCDESTROY) {
    return handled ? m.result : ::CallWindowProcW(self->superProc_, hwnd, message, wParam, lParam);
  }

  // Last message: give the window back before the object may go away.
  const WNDPROC super = self->superProc_;
  if (::GetWindowLongPtrW(hwnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&WindowProc)) {
    ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(super));
  }
  const LRESULT result = handled ? m.result : ::CallWindowProcW(super, hwnd, message, wParam, lParam);
  self->Detach();
  self->OnFinalMessage(hwnd);
  return result;
}

}  // namespace tamo::ui
