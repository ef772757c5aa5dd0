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
    explicit PropertySheet(std::wstring title, UINT startPage = 0)
        : m_title(std::move(title)), m_startPage(startPage)
    {}

    void AddPage(PropertyPage& page) { m_pages.push_back(&page); }
    // PSH_ flags added to the sheet's header (PSH_NOAPPLYNOW, ...).
    void AddFlags(DWORD flags) { m_flags |= flags; }

    // Runs the sheet; > 0 after OK, 0 after Cancel, -1 when it cannot be made.
    INT_PTR DoModal(HWND owner = nullptr);

private:
    std::wstring m_title;
    UINT m_startPage;
    DWORD m_flags = 0;
    std::vector<PropertyPage*> m_pages;
};

}  // namespace tamo::ui
