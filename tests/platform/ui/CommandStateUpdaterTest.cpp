// The command-state updater applies its table to controls and menu items.
#include <gtest/gtest.h>
#include <windows.h>

#include "UiTestResources.h"
#include "platform/ui/CommandStateUpdater.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageLoop.h"

namespace tamo::ui {
namespace {

constexpr UINT kMenuDisabled = 201;
constexpr UINT kMenuChecked = 202;
constexpr UINT kMenuUngoverned = 203;
constexpr UINT kSubMenuItem = 204;

// The dialog is its own idle handler, so the updates run from inside the message loop.
class UpdatingDialog : public Dialog, public IdleHandler {
public:
    UpdatingDialog() : Dialog(IDD_UI_TEST) {}
    // Runs when the loop has no message waiting. The posted quit message then ends Run, so the
    // test goes on after this one pass.
    void OnIdle() override
    {
        updater.UpdateChildWindows();
        updater.UpdateMenus();
        ::PostQuitMessage(0);
    }
    CommandStateUpdater updater;
};

TEST(CommandStateUpdater, EnablesHidesAndChecksControlsAndMenuItemsAtIdle)
{
    UpdatingDialog dialog;
    ASSERT_NE(dialog.Create(nullptr), nullptr);
    HMENU menu = ::CreatePopupMenu();
    // Once appended as a popup, the submenu belongs to `menu`, and destroying `menu` at the end
    // frees both.
    HMENU subMenu = ::CreatePopupMenu();
    ::AppendMenuW(menu, MF_STRING, kMenuDisabled, L"Disabled");
    ::AppendMenuW(menu, MF_STRING, kMenuChecked, L"Checked");
    ::AppendMenuW(menu, MF_STRING | MF_GRAYED, kMenuUngoverned, L"Left alone");
    ::AppendMenuW(subMenu, MF_STRING, kSubMenuItem, L"Inside");
    ::AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(subMenu), L"More");

    CommandStateUpdater& updater = dialog.updater;
    // An id has to be governed before its state is set; a state for an unknown id is dropped, as
    // 9999 shows below.
    for (UINT id : {IDC_UI_DISABLE, IDC_UI_HIDE, IDC_UI_CHECK, IDC_UI_EDIT})
        updater.Govern(id, kUpdateChildWindow);
    for (UINT id : {kMenuDisabled, kMenuChecked, kSubMenuItem})
        updater.Govern(id, kUpdateMenu);
    updater.Enable(IDC_UI_DISABLE, false);
    updater.Show(IDC_UI_HIDE, false);
    updater.Check(IDC_UI_CHECK, true);
    updater.Enable(kMenuDisabled, false);
    updater.Check(kMenuChecked, true);
    updater.Enable(kSubMenuItem, false);
    updater.Enable(9999, false);  // not governed: ignored
    // An id outside the table counts as enabled.
    EXPECT_TRUE(updater.IsEnabled(9999));
    updater.AddChildWindowContainer(dialog);
    // Only the top menu is added, yet the item inside the submenu is expected to turn grey, so the
    // update has to descend into popups.
    updater.AddMenu(menu);

    MessageLoop loop;
    loop.AddIdleHandler(&dialog);
    loop.Run();

    struct ControlCase {
        int id;
        bool enabled, visible, checked;
    };
    for (const ControlCase& c :
         {ControlCase{IDC_UI_DISABLE, false, true, false}, ControlCase{IDC_UI_HIDE, true, false, false},
          ControlCase{IDC_UI_CHECK, true, true, true}, ControlCase{IDC_UI_EDIT, true, true, false}}) {
        Window control(dialog.GetDlgItem(c.id));
        SCOPED_TRACE(c.id);
        EXPECT_EQ(control.IsEnabled(), c.enabled);
        // The style bit is the control's own. IsWindowVisible would also depend on whether the
        // dialog itself is showing.
        EXPECT_EQ((control.GetStyle() & WS_VISIBLE) != 0, c.visible);
        EXPECT_EQ(control.SendMessage(BM_GETCHECK) == BST_CHECKED, c.checked);
    }
    struct MenuCase {
        HMENU menu;
        UINT id;
        UINT state;
    };
    // The ungoverned item was created grey and must stay so; an updater that touched items outside
    // its table would enable it.
    for (const MenuCase& c :
         {MenuCase{menu, kMenuDisabled, MF_GRAYED}, MenuCase{menu, kMenuChecked, MF_CHECKED},
          MenuCase{menu, kMenuUngoverned, MF_GRAYED}, MenuCase{subMenu, kSubMenuItem, MF_GRAYED}}) {
        SCOPED_TRACE(c.id);
        // Both flags are compared at once, so the checked item must also not be grey, and the grey
        // ones must not be checked.
        EXPECT_EQ(::GetMenuState(c.menu, c.id, MF_BYCOMMAND) & (MF_GRAYED | MF_CHECKED), c.state);
    }

    // The states follow the table back.
    updater.Enable(IDC_UI_DISABLE, true);
    updater.Show(IDC_UI_HIDE, true);
    updater.Check(IDC_UI_CHECK, false);
    updater.Check(kMenuChecked, false);
    // The loop has ended, so no idle call follows and the updates are made by hand.
    updater.UpdateChildWindows();
    updater.UpdateMenus();
    EXPECT_TRUE(Window(dialog.GetDlgItem(IDC_UI_DISABLE)).IsEnabled());
    EXPECT_TRUE(Window(dialog.GetDlgItem(IDC_UI_HIDE)).GetStyle() & WS_VISIBLE);
    EXPECT_EQ(Window(dialog.GetDlgItem(IDC_UI_CHECK)).SendMessage(BM_GETCHECK), BST_UNCHECKED);
    // Masking with MF_CHECKED leaves 0 only if the earlier check mark was really removed.
    EXPECT_EQ(::GetMenuState(menu, kMenuChecked, MF_BYCOMMAND) & MF_CHECKED, 0u);

    ::DestroyMenu(menu);
    dialog.DestroyWindow();
}

}  // namespace
}  // namespace tamo::ui
