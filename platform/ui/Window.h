#pragma once
// A window handle with the everyday operations. It does not own the window:
// copying it copies the handle, and nothing is destroyed with it.
#include <windows.h>

#include <string>

namespace tamo::ui {

class Window {
public:
  Window() = default;
  explicit Window(HWND hwnd) : hwnd_(hwnd) {}

  HWND Handle() const { return hwnd_; }
  operator HWND() const { return hwnd_; }
  bool IsWindow() const { return hwnd_ && ::IsWindow(hwnd_); }

  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::SendMessageW(hwnd_, message, wParam, lParam);
  }
  bool PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::PostMessageW(hwnd_, message, wParam, lParam) != FALSE;
  }

  bool ShowWindow(int showCommand) const { return ::ShowWindow(hwnd_, showCommand) != FALSE; }
  bool IsVisible() const { return ::IsWindowVisible(hwnd_) != FALSE; }
  bool EnableWindow(bool enable) const { return ::EnableWindow(hwnd_, enable ? TRUE : FALSE) != FALSE; }
  bool IsEnabled() const { return ::IsWindowEnabled(hwnd_) != FALSE; }
  bool DestroyWindow() const { return ::DestroyWindow(hwnd_) != FALSE; }

  bool SetWindowText(const std::wstring& text) const { return ::SetWindowTextW(hwnd_, text.c_str()) != FALSE; }
  std::wstring GetWindowText() const;

  HWND GetDlgItem(int id) const { return ::GetDlgItem(hwnd_, id); }
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(hwnd_); }
  HWND GetParent() const { return ::GetParent(hwnd_); }

  RECT GetClientRect() const;
  RECT GetWindowRect() const;
  bool MoveWindow(const RECT& rect, bool repaint = true) const {
    return ::MoveWindow(hwnd_, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                        repaint ? TRUE : FALSE) != FALSE;
  }
  bool SetWindowPos(HWND insertAfter, int x, int y, int width, int height, UINT flags) const {
    return ::SetWindowPos(hwnd_, insertAfter, x, y, width, height, flags) != FALSE;
  }
  bool Invalidate(bool erase = true) const { return ::InvalidateRect(hwnd_, nullptr, erase ? TRUE : FALSE) != FALSE; }
  bool UpdateWindow() const { return ::UpdateWindow(hwnd_) != FALSE; }

  LONG_PTR GetStyle() const { return ::GetWindowLongPtrW(hwnd_, GWL_STYLE); }
  LONG_PTR GetExStyle() const { return ::GetWindowLongPtrW(hwnd_, GWL_EXSTYLE); }
  // Adds and removes style bits; true when the style changed.
  bool ModifyStyle(LONG_PTR remove, LONG_PTR add) const;
  bool ModifyStyleEx(LONG_PTR remove, LONG_PTR add) const;

  // Window timers; WM_TIMER reaches the window's message map.
  UINT_PTR SetTimer(UINT_PTR id, UINT intervalMs) const { return ::SetTimer(hwnd_, id, intervalMs, nullptr); }
  bool KillTimer(UINT_PTR id) const { return ::KillTimer(hwnd_, id) != FALSE; }

protected:
  HWND hwnd_ = nullptr;
};

}  // namespace tamo::ui
