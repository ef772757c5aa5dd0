// The main dialog's modes and its desktop-toolbar docking.
#include "app/maindlg/CKMainDlg.h"

#include "app/resource/ResourceIds.h"

namespace {

// Shows the wait cursor for as long as it lives.
class WaitCursor {
public:
  WaitCursor() : previous_(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
  ~WaitCursor() { SetCursor(previous_); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

private:
  HCURSOR previous_;
};

int DialogHeight(HWND dialog) {
  RECT own;
  ::GetWindowRect(dialog, &own);
  return own.bottom - own.top;
}

}  // namespace

APPBARDATA CKMainDlg::AppBarData() const {
  APPBARDATA data = {};
  data.cbSize = sizeof data;
  data.hWnd = hwnd_;
  data.uCallbackMessage = WM_TAMO_APPBAR;
  data.uEdge = ABE_BOTTOM;
  return data;
}

void CKMainDlg::DockAppBar() {
  if (docked_) return;
  APPBARDATA data = AppBarData();
  if (!SHAppBarMessage(ABM_NEW, &data)) return;
  docked_ = true;
  const int height = DialogHeight(hwnd_);
  data.rc = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SHAppBarMessage(ABM_QUERYPOS, &data);
  data.rc.top = data.rc.bottom - height;
  data.rc.bottom = data.rc.top + height;
  SHAppBarMessage(ABM_SETPOS, &data);
  ::MoveWindow(hwnd_, data.rc.left, data.rc.top, data.rc.right - data.rc.left, data.rc.bottom - data.rc.top, TRUE);
}

void CKMainDlg::UndockAppBar() {
  if (!docked_) return;
  APPBARDATA data = AppBarData();
  data.lParam = FALSE;
  SHAppBarMessage(ABM_SETAUTOHIDEBAR, &data);
  SHAppBarMessage(ABM_REMOVE, &data);
  PlaceAtBottom(HWND_NOTOPMOST, SWP_NOACTIVATE);
  docked_ = false;
}

void CKMainDlg::OnAppBarNotify(WPARAM notification) {
  APPBARDATA data = AppBarData();
  const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
  switch (notification) {
    case ABN_STATECHANGE: {
      const UINT_PTR state = SHAppBarMessage(ABM_GETSTATE, &data);
      ::SetWindowPos(hwnd_, (state & ABS_ALWAYSONTOP) ? HWND_TOPMOST : HWND_BOTTOM, 0, 0, 0, 0, flags);
      break;
    }
    case ABN_POSCHANGED: {
      const int height = DialogHeight(hwnd_);
      const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
      PlaceAppBar({0, screenHeight - height, GetSystemMetrics(SM_CXSCREEN), screenHeight}, ABE_BOTTOM);
      break;
    }
    default:
      break;
  }
}

void CKMainDlg::PlaceAppBar(RECT rect, UINT edge) {
  APPBARDATA data = AppBarData();
  data.uEdge = edge;
  int thickness;
  if (edge == ABE_TOP || edge == ABE_BOTTOM) {
    rect.left = 0;
    rect.right = GetSystemMetrics(SM_CXSCREEN);
    thickness = rect.bottom - rect.top;
  } else {
    rect.top = 0;
    rect.bottom = GetSystemMetrics(SM_CYSCREEN);
    thickness = rect.right - rect.left;
  }
  data.rc = rect;
  SHAppBarMessage(ABM_QUERYPOS, &data);
  switch (edge) {
    case ABE_TOP: data.rc.bottom = data.rc.top + thickness; break;
    case ABE_BOTTOM: data.rc.top = data.rc.bottom - thickness; break;
    case ABE_LEFT: data.rc.right = data.rc.left + thickness; break;
    default: data.rc.left = data.rc.right - thickness; break;
  }
  SHAppBarMessage(ABM_SETPOS, &data);
  ::MoveWindow(hwnd_, data.rc.left, data.rc.top, data.rc.right - data.rc.left, data.rc.bottom - data.rc.top, TRUE);
}

void CKMainDlg::OnWindowMode() {
  if (mode_ == MainMode::Window) return;
  WaitCursor wait;
  savedExStyle_ = ::GetWindowLongPtrW(hwnd_, GWL_EXSTYLE);
  ::SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, savedExStyle_ | WS_EX_APPWINDOW | WS_EX_TOOLWINDOW);
  DockAppBar();
  ::SetParent(hwnd_, nullptr);
  ::SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  mode_ = MainMode::Window;
  ::ShowWindow(owner_.Handle(), SW_HIDE);
  ::RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void CKMainDlg::OnBoardMode() {
  if (mode_ == MainMode::Board) return;
  WaitCursor wait;
  UndockAppBar();
  ::SetParent(hwnd_, owner_.Handle());
  ::SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, savedExStyle_);
  mode_ = MainMode::Board;
  ::ShowWindow(owner_.Handle(), SW_SHOW);
  ::ShowWindow(hwnd_, SW_SHOW);
  ::SetActiveWindow(owner_.Handle());
  ::RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  StartTimer(IDT_ACTIVATE_OWNER, kActivateOwnerAfterBoardModeMs, [this] { OnActivateTimer(); });
}
