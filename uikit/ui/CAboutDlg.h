#pragma once
// The about box (template 100 of the current resource module). A language
// module's template may add a version text (control IDC_ABOUT_VERSION, from
// the string IDS_ABOUT_VERSION) and a button that opens the maker's web page.
#include <windows.h>

#include "platform/ui/Dialog.h"

// The page the web button opens.
inline constexpr wchar_t kMakerWebAddress[] = L"https://www.tamopresenter.com/";
// The version the version text names.
inline constexpr wchar_t kAboutVersionArgument[] = L"512";

class CAboutDlg : public tamo::ui::Dialog {
public:
    CAboutDlg();

private:
    LRESULT OnInitDialog();
    void OnWebPage();
};
