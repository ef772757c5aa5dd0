#include "platform/ui/PropertySheet.h"

namespace tamo::ui {

INT_PTR PropertySheet::DoModal(HWND owner)
{
    std::vector<HPROPSHEETPAGE> handles;
    for (PropertyPage* page : m_pages) {
        HPROPSHEETPAGE handle = page->CreatePage();
        if (!handle) {
            for (HPROPSHEETPAGE made : handles)
                ::DestroyPropertySheetPage(made);
            return -1;
        }
        handles.push_back(handle);
    }
    if (handles.empty())
        return -1;

    PROPSHEETHEADERW header = {};
    header.dwSize = sizeof(header);
    header.dwFlags = PSH_DEFAULT | m_flags;
    header.hwndParent = owner;
    header.pszCaption = m_title.c_str();
    header.nPages = static_cast<UINT>(handles.size());
    header.nStartPage = m_startPage < handles.size() ? m_startPage : 0;
    header.phpage = handles.data();
    // The sheet destroys the page handles itself.
    return ::PropertySheetW(&header);
}

}  // namespace tamo::ui
