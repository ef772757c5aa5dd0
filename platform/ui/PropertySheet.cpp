#include "platform/ui/PropertySheet.h"

#include "platform/ui/WindowBase.h"

namespace tamo::ui {

namespace {

// The sheet's own window is the system's dialog, which follows the pointer
// of every notification it takes: taken over by an object of ours, it gets
// the guard our windows have against pointers from another thread or process.
class SheetFrame : public WindowBase {};

thread_local SheetFrame* t_frame = nullptr;

int CALLBACK SheetCallback(HWND sheet, UINT message, LPARAM)
{
    if (message == PSCB_INITIALIZED && t_frame)
        t_frame->SubclassWindow(sheet);
    return 0;
}

}  // namespace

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
    header.dwFlags = PSH_DEFAULT | PSH_USECALLBACK | m_flags;
    header.hwndParent = owner;
    header.pszCaption = m_title.c_str();
    header.nPages = static_cast<UINT>(handles.size());
    header.nStartPage = m_startPage < handles.size() ? m_startPage : 0;
    header.phpage = handles.data();
    header.pfnCallback = &SheetCallback;
    SheetFrame frame;
    SheetFrame* const outer = t_frame;
    t_frame = &frame;
    // The sheet destroys the page handles itself.
    const INT_PTR result = ::PropertySheetW(&header);
    t_frame = outer;
    return result;
}

}  // namespace tamo::ui
