#pragma once
// A modal property sheet over PropertyPage objects, which it does not own.
#include <windows.h>
#include <prsht.h>

#include <string>
#include <vector>

#include "platform/ui/PropertyPage.h"

namespace tamo::ui {

class PropertySheet {
public:
  explicit PropertySheet(std::wstring title, UINT startPage = 0) : title_(std::move(title)), startPage_(startPage) {}

  void AddPage(PropertyPage& page) { pages_.push_back(&page); }
  // PSH_ flags added to the sheet's header (PSH_NOAPPLYNOW, ...).
  void AddFlags(DWORD flags) { flags_ |= flags; }

  // Runs the sheet; > 0 after OK, 0 after Cancel, -1 when it cannot be made.
  INT_PTR DoModal(HWND owner = nullptr);

private:
  std::wstring title_;
  UINT startPage_;
  DWORD flags_ = 0;
  std::vector<PropertyPage*> pages_;
};

}  // namespace tamo::ui
