// A modal property sheet of template pages; confirming it applies each page.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "UiTestResources.h"
#include "platform/ui/PropertySheet.h"

namespace tamo::ui {
namespace {

class CountingPage : public PropertyPage {
public:
    CountingPage(UINT templateId, bool confirmsSheet) : PropertyPage(templateId)
    {
        Messages().OnMessage(WM_INITDIALOG, [this, confirmsSheet](Message&) {
            label = Window(GetDlgItem(IDC_UI_LABEL)).GetWindowText();
            if (confirmsSheet) {
                // Visit the second page so that it exists, then press OK.
                HWND sheet = GetParent();
                ::PostMessageW(sheet, PSM_SETCURSEL, 1, 0);
                ::PostMessageW(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
            }
            return TRUE;
        });
    }
    bool OnApply() override
    {
        ++applied;
        return true;
    }
    std::wstring label;
    int applied = 0;
};

TEST(PropertySheet, ApplyReachesEveryPage)
{
    CountingPage first(IDD_UI_PAGE_ONE, true);
    CountingPage second(IDD_UI_PAGE_TWO, false);
    PropertySheet sheet(L"Preference");
    sheet.AddFlags(PSH_NOAPPLYNOW);
    sheet.AddPage(first);
    sheet.AddPage(second);

    EXPECT_GT(sheet.DoModal(nullptr), 0);
    EXPECT_EQ(first.label, L"First page");
    EXPECT_EQ(second.label, L"Second page");
    EXPECT_EQ(first.applied, 1);
    EXPECT_EQ(second.applied, 1);
    EXPECT_EQ(first.Handle(), nullptr);
}

TEST(PropertySheet, MissingPageTemplateFailsTheSheet)
{
    CountingPage missing(IDD_UI_MISSING, false);
    PropertySheet sheet(L"Broken");
    sheet.AddPage(missing);
    EXPECT_EQ(sheet.DoModal(nullptr), -1);
    PropertySheet empty(L"Empty");
    EXPECT_EQ(empty.DoModal(nullptr), -1);
}

}  // namespace
}  // namespace tamo::ui
