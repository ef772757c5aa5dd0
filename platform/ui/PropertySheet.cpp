#include "platform/ui/PropertySheet.h"

namespace tamo::ui {

INT_PTR PropertySheet::DoModal(HWND owner) {
  std::vector<HPROPSHEETPAGE> handles;
  for (PropertyPage* page : pages_) {
    HPROPSHEETPAGE handle = page->CreatePage();
    if (!handle) {
      for (HPROPSHEETPAGE made : handles) ::DestroyPropertySheetPage(made);
      return -1;
    }
    handles.push_back(handle);
  }
  if (handles.empty()) return -1;

  PROPSHEETHEADERW header = {};
  header.dwSize = sizeof(header);
  header.dwFlags = PSH_DEFAULT | flags_;
  header.hwndParent = owner;
  header.pszCaption = title_.c_str();
  header.nPages = static_cast<UINT>(handles.size());
  header.nStartPage = startPage_ < handles.size() ? startPage_ : 0;
  header.phpage = handles.data();
  // The sheet destroys the page handles itself.
  return ::PropertySheetW(&header);
}

}  // namespace tamo::ui
