#include "platform/ui/MessageLoop.h"

#include <algorithm>

namespace tamo::ui {

namespace {

template <typename T>
void AddOnce(std::vector<T*>& list, T* item) {
  if (item && std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

template <typename T>
bool RemoveFrom(std::vector<T*>& list, T* item) {
  auto found = std::find(list.begin(), list.end(), item);
  if (found == list.end()) return false;
  list.erase(found);
  return true;
}

// Blinking caret timer: arrives regularly while the user does nothing.
constexpr UINT kSystemTimerMessage = 0x0118;

}  // namespace

void MessageLoop::AddMessageFilter(MessageFilter* filter) { AddOnce(filters_, filter); }
bool MessageLoop::RemoveMessageFilter(MessageFilter* filter) { return RemoveFrom(filters_, filter); }
void MessageLoop::AddIdleHandler(IdleHandler* handler) { AddOnce(idleHandlers_, handler); }
bool MessageLoop::RemoveIdleHandler(IdleHandler* handler) { return RemoveFrom(idleHandlers_, handler); }

bool MessageLoop::PreTranslateMessage(MSG& message) {
  // A filter may remove itself or another one while it runs: walk a copy and
  // skip the ones that are gone.
  const std::vector<MessageFilter*> snapshot(filters_.rbegin(), filters_.rend());
  for (MessageFilter* filter : snapshot) {
    if (std::find(filters_.begin(), filters_.end(), filter) == filters_.end()) continue;
    if (filter->PreTranslateMessage(message)) return true;
  }
  return false;
}

void MessageLoop::RunIdleHandlers() {
  const std::vector<IdleHandler*> snapshot = idleHandlers_;
  for (IdleHandler* handler : snapshot) {
    if (std::find(idleHandlers_.begin(), idleHandlers_.end(), handler) == idleHandlers_.end()) continue;
    handler->OnIdle();
  }
}

bool MessageLoop::IsIdleMessage(const MSG& message) {
  return message.message == WM_PAINT || message.message == kSystemTimerMessage;
}

int MessageLoop::Run() {
  bool idlePending = true;
  MSG message = {};
  for (;;) {
    if (idlePending && !::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) {
      idlePending = false;
      RunIdleHandlers();
    }
    const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
    if (got == -1) continue;  // only an invalid window filter makes it fail; none is given
    if (!got) return static_cast<int>(message.wParam);
    if (!PreTranslateMessage(message)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    if (!IsIdleMessage(message)) idlePending = true;
  }
}

}  // namespace tamo::ui
