// Dialogs from templates: message-map dispatch, modal end codes, modeless
// lifetime and how handler results reach the dialog manager.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "UiTestResources.h"
#include "UiTestSupport.h"
#include "platform/ui/Dialog.h"

namespace tamo::ui {
namespace {

constexpr UINT kAskResult = WM_APP + 1;
constexpr LRESULT kAnswer = 1234;

class TemplateDialog : public Dialog {
public:
    explicit TemplateDialog(UINT templateId = IDD_UI_TEST) : Dialog(templateId)
    {
        Messages().OnMessage(WM_INITDIALOG, [this](Message& m) {
            label = Window(GetDlgItem(IDC_UI_LABEL)).GetWindowText();
            initParam = m.lParam;
            if (Mode() == DialogMode::Modal)
                PostMessage(WM_COMMAND, MAKEWPARAM(IDC_UI_FINISH, BN_CLICKED), 0);
            return TRUE;
        });
        Messages().OnCommand(IDC_UI_FINISH, BN_CLICKED, [this](WORD, WORD, HWND) { EndDialog(42); });
        Messages().OnMessage(kAskResult, [](Message&) { return kAnswer; });
        Messages().OnMessage(WM_CTLCOLORDLG, [](Message&) {
            return reinterpret_cast<LRESULT>(::GetStockObject(WHITE_BRUSH));
        });
    }

    void OnFinalMessage(HWND hwnd) override { finalWindow = hwnd; }

    std::wstring label;
    LPARAM initParam = 0;
    HWND finalWindow = nullptr;
};

TEST(Dialog, ModalDialogDispatchesThroughItsMapAndReturnsTheEndCode)
{
    TemplateDialog dialog;
    EXPECT_EQ(dialog.DoModal(nullptr, 77), 42);
    EXPECT_EQ(dialog.label, L"Template text");
    EXPECT_EQ(dialog.initParam, 77);
    // The window is gone and the object has let go of it.
    EXPECT_NE(dialog.finalWindow, nullptr);
    EXPECT_EQ(dialog.Handle(), nullptr);
    EXPECT_EQ(dialog.Mode(), DialogMode::None);
}

TEST(Dialog, MissingTemplateFailsWithoutAWindow)
{
    TemplateDialog dialog(IDD_UI_MISSING);
    EXPECT_EQ(dialog.DoModal(nullptr), -1);
    EXPECT_EQ(dialog.Create(nullptr), nullptr);
    EXPECT_EQ(dialog.Handle(), nullptr);
}

TEST(Dialog, ModelessDialogAnswersThroughTheDialogManager)
{
    TemplateDialog dialog;
    HWND hwnd = dialog.Create(nullptr);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(dialog.Handle(), hwnd);
    EXPECT_EQ(WindowBase::FromHandle(hwnd), &dialog);
    EXPECT_EQ(dialog.label, L"Template text");

    // An ordinary message's result travels through DWLP_MSGRESULT, a colour
    // message's is returned directly; both must reach the sender unchanged.
    EXPECT_EQ(::SendMessageW(hwnd, kAskResult, 0, 0), kAnswer);
    HDC dc = ::GetDC(hwnd);
    EXPECT_EQ(
        ::SendMessageW(hwnd, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)),
        reinterpret_cast<LRESULT>(::GetStockObject(WHITE_BRUSH)));
    ::ReleaseDC(hwnd, dc);
    // Unhandled messages get the default processing.
    EXPECT_EQ(Window(hwnd).GetWindowText(), L"Window layer");

    EXPECT_TRUE(dialog.EndDialog(0));
    EXPECT_FALSE(::IsWindow(hwnd));
    EXPECT_EQ(dialog.finalWindow, hwnd);
    EXPECT_EQ(WindowBase::FromHandle(hwnd), nullptr);
}

TEST(Dialog, ObjectDyingFirstLeavesNoDanglingWindow)
{
    HWND hwnd = nullptr;
    {
        TemplateDialog dialog;
        hwnd = dialog.Create(nullptr);
        ASSERT_NE(hwnd, nullptr);
    }
    // The destructor destroyed the modeless window; nothing may reach the
    // dead object afterwards.
    EXPECT_FALSE(::IsWindow(hwnd));
    uitest::PumpPending();
}

}  // namespace
}  // namespace tamo::ui
