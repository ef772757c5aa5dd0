// The recent-file popup of the file menu filled from the settings' list.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "app/maindlg/FileDialog.h"
#include "uikit/resource/ResourceIds.h"

namespace {

// Gives the tests a popup as FillRecentFileMenu expects it, one placeholder per id in the
// recent-file range, both ends included; Texts reads the filled result back. No window owns the
// menu, so each test destroys it.
HMENU PlaceholderPopup()
{
    HMENU popup = CreatePopupMenu();
    for (UINT id = ID_RECENT_FILE_FIRST; id <= ID_RECENT_FILE_LAST; ++id)
        AppendMenuA(popup, MF_STRING, id, "placeholder");
    return popup;
}

// Joins id and raw text so one comparison checks order, command ids and mnemonics: item 2401
// reading "&0 1" gives "2401 &0 1".
std::vector<std::string> Texts(HMENU popup)
{
    std::vector<std::string> texts;
    for (int i = 0, count = GetMenuItemCount(popup); i < count; ++i) {
        char text[512] = {};
        GetMenuStringA(popup, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        texts.push_back(std::to_string(GetMenuItemID(popup, i)) + " " + text);
    }
    return texts;
}

TEST(RecentFileMenu, OneItemPerStoredPathWithMnemonicsFromZero)
{
    // 3 + 250 + 4 = 257 characters, 260 with the "&0 " prefix, which the 512-byte buffer in Texts
    // holds uncut.
    const std::string longPath = "C:\\" + std::string(250, 'p') + ".WBX";
    const struct {
        std::vector<std::string> paths;
        std::vector<std::string> items;
    } cases[] = {
        {{}, {}},
        {{"C:\\a.WBX"}, {"2401 &0 C:\\a.WBX"}},
        {{"C:\\a.WBX", "D:\\b c.WBX"}, {"2401 &0 C:\\a.WBX", "2402 &1 D:\\b c.WBX"}},
        {{"1", "2", "3", "4", "5"}, {"2401 &0 1", "2402 &1 2", "2403 &2 3", "2404 &3 4", "2405 &4 5"}},
        // More than the five places: the rest is not shown.
        {{"1", "2", "3", "4", "5", "6"}, {"2401 &0 1", "2402 &1 2", "2403 &2 3", "2404 &3 4", "2405 &4 5"}},
        {{longPath}, {"2401 &0 " + longPath}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.paths.size());
        HMENU popup = PlaceholderPopup();
        FillRecentFileMenu(popup, c.paths);
        EXPECT_EQ(Texts(popup), c.items);
        DestroyMenu(popup);
    }
}

TEST(RecentFileMenu, APopupFilledBeforeIsLeftAlone)
{
    HMENU popup = PlaceholderPopup();
    // The empty list removes every placeholder, so the next fill finds none to replace and the
    // count stays 0.
    FillRecentFileMenu(popup, {});
    FillRecentFileMenu(popup, {"C:\\a.WBX"});
    EXPECT_EQ(GetMenuItemCount(popup), 0);
    // A null popup must be tolerated; returning without a crash is the whole check.
    FillRecentFileMenu(nullptr, {"C:\\a.WBX"});
    DestroyMenu(popup);
}

}  // namespace
