#include "platform/ui/Dialog.h"

#include "platform/ui/AppModule.h"

namespace tamo::ui {

namespace {

// Left behind in a dialog whose object is gone.
INT_PTR CALLBACK InertDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// Messages whose answer the dialog procedure returns itself instead of
// putting it into DWLP_MSGRESULT.
bool ReturnsDirectly(UINT message) {
  switch (message) {
    case WM_INITDIALOG:
    case WM_CHARTOITEM:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_QUERYDRAGICON:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      return true;
    default:
      return false;
  }
}

}  // namespace

Dialog::~Dialog() {
  if (hwnd_ && ::IsWindow(hwnd_)) {
    HWND hwnd = hwnd_;
    const bool modeless = mode_ == DialogMode::Modeless;
    ReleaseDialog();
    if (modeless) ::DestroyWindow(hwnd);
  }
}

void Dialog::ReleaseDialog() {
  ::SetWindowLongPtrW(hwnd_, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(&InertDialogProc));
  Detach();
}

INT_PTR Dialog::DoModal(HWND owner, LPARAM initParam) {
  if (hwnd_) return -1;
  HINSTANCE module = Module().FindResourceModule(MAKEINTRESOURCEW(templateId_), RT_DIALOG);
  if (!module) return -1;
  mode_ = DialogMode::Modal;
  initParam_ = initParam;
  creating_ = this;
  const INT_PTR result = ::DialogBoxParamW(module, MAKEINTRESOURCEW(templateId_), owner, &StartDialogProc, initParam);
  if (creating_ == this) creating_ = nullptr;
  mode_ = DialogMode::None;
  return result;
}

HWND Dialog::Create(HWND owner, LPARAM initParam) {
  if (hwnd_) return nullptr;
  HINSTANCE module = Module().FindResourceModule(MAKEINTRESOURCEW(templateId_), RT_DIALOG);
  if (!module) return nullptr;
  mode_ = DialogMode::Modeless;
  initParam_ = initParam;
  creating_ = this;
  HWND hwnd = ::CreateDialogParamW(module, MAKEINTRESOURCEW(templateId_), owner, &StartDialogProc, initParam);
  if (creating_ == this) creating_ = nullptr;
  if (!hwnd) mode_ = DialogMode::None;
  return hwnd;
}

bool Dialog::EndDialog(INT_PTR result) {
  if (!hwnd_) return false;
  if (mode_ == DialogMode::Modal) return ::EndDialog(hwnd_, result) != FALSE;
  return ::DestroyWindow(hwnd_) != FALSE;
}

INT_PTR CALLBACK Dialog::StartDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowBase* self = creating_;
  if (!self) return FALSE;
  creating_ = nullptr;
  static_cast<Dialog*>(self)->Attach(hwnd);
  ::SetWindowLongPtrW(hwnd, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(&DialogProc));
  return DialogProc(hwnd, message, wParam, lParam);
}

INT_PTR CALLBACK Dialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = static_cast<Dialog*>(FromHandle(hwnd));
  if (!self) return FALSE;

  Message m;
  m.hwnd = hwnd;
  m.id = message;
  m.wParam = wParam;
  m.lParam = lParam;
  const bool handled = self->DispatchToObject(m);

  INT_PTR answer = FALSE;
  if (!handled) {
    answer = message == WM_INITDIALOG ? TRUE : FALSE;
  } else if (ReturnsDirectly(message)) {
    answer = static_cast<INT_PTR>(m.result);
  } else if (message != WM_NCDESTROY) {
    ::SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, m.result);
    answer = TRUE;
  }
  if (message == WM_NCDESTROY) {
    self->mode_ = DialogMode::None;
    self->FinishLastMessage(hwnd);
  }
  self->RunPendingFinalMessage(hwnd);
  return answer;
}

}  // namespace tamo::ui
