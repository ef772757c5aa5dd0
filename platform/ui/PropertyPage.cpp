#include "platform/ui/PropertyPage.h"

#include "platform/ui/AppModule.h"

namespace tamo::ui {

namespace {

// The page whose dialog the sheet is making on this thread, named by the page
// callback just before the dialog is created. A window message comes from
// anywhere on the desktop, so the page is never taken from the lParam of a
// WM_INITDIALOG.
thread_local PropertyPage* t_creatingPage = nullptr;

}  // namespace

HPROPSHEETPAGE PropertyPage::CreatePage()
{
    HINSTANCE module = Module().FindResourceModule(MAKEINTRESOURCEW(m_templateId), RT_DIALOG);
    if (!module)
        return nullptr;
    PROPSHEETPAGEW page = {};
    page.dwSize = sizeof(page);
    page.dwFlags = PSP_DEFAULT | PSP_USECALLBACK;
    page.hInstance = module;
    page.pszTemplate = MAKEINTRESOURCEW(m_templateId);
    page.pfnDlgProc = &StartPageProc;
    page.pfnCallback = &PageCallback;
    page.lParam = reinterpret_cast<LPARAM>(this);
    return ::CreatePropertySheetPageW(&page);
}

UINT CALLBACK PropertyPage::PageCallback(HWND, UINT message, PROPSHEETPAGEW* page)
{
    // The sheet creates its pages when they are first shown: the description
    // it hands here is its own copy of ours, in this process.
    if (message == PSPCB_CREATE)
        t_creatingPage = reinterpret_cast<PropertyPage*>(page->lParam);
    return 1;
}

INT_PTR CALLBACK PropertyPage::StartPageProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The object comes with the dialog's WM_INITDIALOG; the few messages
    // before it go unanswered.
    PropertyPage* self = t_creatingPage;
    if (message != WM_INITDIALOG || !self)
        return FALSE;
    t_creatingPage = nullptr;
    self->Attach(hwnd);
    self->m_mode = DialogMode::Modeless;
    ::SetWindowLongPtrW(hwnd, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(&DialogProc));
    return DialogProc(hwnd, message, wParam, lParam);
}

bool PropertyPage::ProcessWindowMessage(Message& m)
{
    if (Dialog::ProcessWindowMessage(m))
        return true;
    if (m.id == WM_NOTIFY && m.lParam &&
        reinterpret_cast<const NMHDR*>(m.lParam)->code == static_cast<UINT>(PSN_APPLY)) {
        m.result = OnApply() ? PSNRET_NOERROR : PSNRET_INVALID;
        m.handled = true;
        return true;
    }
    return false;
}

}  // namespace tamo::ui
