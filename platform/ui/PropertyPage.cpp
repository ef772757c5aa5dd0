#include "platform/ui/PropertyPage.h"

#include "platform/ui/AppModule.h"

namespace tamo::ui {

HPROPSHEETPAGE PropertyPage::CreatePage()
{
    HINSTANCE module = Module().FindResourceModule(MAKEINTRESOURCEW(m_templateId), RT_DIALOG);
    if (!module)
        return nullptr;
    PROPSHEETPAGEW page = {};
    page.dwSize = sizeof(page);
    page.dwFlags = PSP_DEFAULT;
    page.hInstance = module;
    page.pszTemplate = MAKEINTRESOURCEW(m_templateId);
    page.pfnDlgProc = &StartPageProc;
    page.lParam = reinterpret_cast<LPARAM>(this);
    return ::CreatePropertySheetPageW(&page);
}

INT_PTR CALLBACK PropertyPage::StartPageProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The sheet creates its pages when they are first shown, so the object
    // arrives with WM_INITDIALOG (in the page description) rather than
    // through the creation slot; the few messages before it go unanswered.
    if (message != WM_INITDIALOG)
        return FALSE;
    auto* self = reinterpret_cast<PropertyPage*>(reinterpret_cast<const PROPSHEETPAGEW*>(lParam)->lParam);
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
