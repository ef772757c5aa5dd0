#include "platform/ui/WindowImpl.h"


namespace tamo::ui {

WindowImpl::WindowImpl(WindowClass windowClass) : windowClass_(std::move(windowClass)) {}

WindowImpl::~WindowImpl() {
  if (hwnd_ && ::IsWindow(hwnd_)) {
    HWND hwnd = hwnd_;
    // The derived parts are already gone: the window's last messages must
    // not reach the object.
    Release();
    ::DestroyWindow(hwnd);
  }
}

HWND WindowImpl::Create(HWND parent, const RECT& rect, const wchar_t* windowName, DWORD style, DWORD exStyle,
                        UINT_PTR idOrMenu, void* createParam) {
  if (hwnd_) return nullptr;
  WNDPROC baseProc = nullptr;
  const ATOM atom = RegisterWindowClass(windowClass_, &WindowBase::StartWindowProc, baseProc);
  if (!atom) return nullptr;
  superProc_ = baseProc;

  creating_ = this;
  HWND hwnd = ::CreateWindowExW(exStyle, MAKEINTATOM(atom), windowName, style, rect.left, rect.top,
                                rect.right - rect.left, rect.bottom - rect.top, parent,
                                reinterpret_cast<HMENU>(idOrMenu), LibraryModule(), createParam);
  // A window that failed before its first message leaves the slot set.
  if (creating_ == this) creating_ = nullptr;
  return hwnd;
}

}  // namespace tamo::ui
