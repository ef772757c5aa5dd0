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
        // As the program's pages do for their own controls; the sheet's
        // notifications must still reach the page itself.
        Messages().ReflectNotifications();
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

// The sheet of the tests' two pages, with no Apply button.
struct TwoPageSheet {
    TwoPageSheet()
    {
        sheet.AddFlags(PSH_NOAPPLYNOW);
        sheet.AddPage(first);
        sheet.AddPage(second);
    }

    CountingPage first{IDD_UI_PAGE_ONE, true};
    CountingPage second{IDD_UI_PAGE_TWO, false};
    PropertySheet sheet{L"Preference"};
};

TEST(PropertySheet, ApplyReachesEveryPage)
{
    TwoPageSheet pages;
    EXPECT_GT(pages.sheet.DoModal(nullptr), 0);
    EXPECT_EQ(pages.first.label, L"First page");
    EXPECT_EQ(pages.second.label, L"Second page");
    EXPECT_EQ(pages.first.applied, 1);
    EXPECT_EQ(pages.second.applied, 1);
    EXPECT_EQ(pages.first.Handle(), nullptr);
}

// Sends the first page being made, once, a WM_INITDIALOG carrying g_forged, as
// any process on the desktop could while the page's thread takes messages.
LPARAM g_forged = 0;
bool g_sent = false;

LRESULT CALLBACK ForgeInitDialog(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && !g_sent && call->message == WM_SETFONT &&
        (::GetWindowLongPtrW(call->hwnd, GWL_STYLE) & WS_CHILD) &&
        ::GetWindowLongPtrW(call->hwnd, DWLP_DLGPROC)) {
        g_sent = true;
        ::SendMessageW(call->hwnd, WM_INITDIALOG, 0, g_forged);
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST(PropertySheet, PageKeepsItsObjectAgainstAForeignInitMessage)
{
    CountingPage intruder(IDD_UI_PAGE_TWO, true);
    PROPSHEETPAGEW otherPage = {};
    otherPage.dwSize = sizeof otherPage;
    otherPage.lParam = reinterpret_cast<LPARAM>(&intruder);
    const struct {
        const char* what;
        LPARAM forged;
    } cases[] = {
        {"a page description naming another page", reinterpret_cast<LPARAM>(&otherPage)},
        {"a pointer nothing owns", 0x1234},
    };
    for (const auto& forgery : cases) {
        SCOPED_TRACE(forgery.what);
        intruder.label.clear();
        TwoPageSheet pages;
        g_forged = forgery.forged;
        g_sent = false;
        HHOOK hook = ::SetWindowsHookExW(WH_CALLWNDPROC, &ForgeInitDialog, nullptr, ::GetCurrentThreadId());
        ASSERT_TRUE(hook);
        const INT_PTR result = pages.sheet.DoModal(nullptr);
        ::UnhookWindowsHookEx(hook);

        EXPECT_TRUE(g_sent);
        EXPECT_GT(result, 0);
        EXPECT_EQ(pages.first.label, L"First page");
        EXPECT_EQ(pages.first.applied, 1);
        EXPECT_EQ(pages.second.applied, 1);
        EXPECT_EQ(intruder.label, L"") << "the other page never saw a window";
    }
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
