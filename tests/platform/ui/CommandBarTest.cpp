// The command bar draws popup menus with the images of a toolbar resource and
// hands their commands and states to its owner.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "UiTestResources.h"
#include "UiTestSupport.h"
#include "platform/ui/CommandBar.h"
#include "platform/ui/CommandStateUpdater.h"
#include "platform/ui/ThreadTimer.h"
#include "platform/ui/WindowImpl.h"
#include "tests/support/TestOutput.h"

namespace tamo::ui {
namespace {

constexpr UINT kCaptionItem = 55666;

// Draws one item its own way and records how the others were drawn.
class RecordingBar : public CommandBar {
public:
    std::map<UINT, UINT> drawnStates;  // id -> itemState of the last drawing
    std::map<UINT, int> drawnImages;
    int captionMeasured = 0;

protected:
    bool MeasureMenuItem(MEASUREITEMSTRUCT& measure, const MenuItem& item) override
    {
        if (item.id != kCaptionItem)
            return CommandBar::MeasureMenuItem(measure, item);
        ++captionMeasured;
        measure.itemWidth = 12;
        measure.itemHeight = 0;
        return true;
    }
    bool DrawMenuItem(const DRAWITEMSTRUCT& draw, const MenuItem& item) override
    {
        drawnStates[item.id] = draw.itemState;
        drawnImages[item.id] = item.image;
        if (item.id != kCaptionItem)
            return CommandBar::DrawMenuItem(draw, item);
        HBRUSH strip = ::CreateSolidBrush(RGB(0, 80, 160));
        ::FillRect(draw.hDC, &draw.rcItem, strip);
        ::DeleteObject(strip);
        return true;
    }
};

class BarOwner : public WindowImpl {
public:
    BarOwner() : WindowImpl({L"TamoTestBarOwner"})
    {
        updater.Govern(ID_UI_BETA, kUpdateMenu);
        updater.Enable(ID_UI_BETA, false);
        updater.Govern(ID_UI_GAMMA, kUpdateMenu);
        updater.Check(ID_UI_GAMMA, true);
        Messages().Chain([this](Message& m) { return updater.ProcessWindowMessage(m); });
        Messages().OnMessage(WM_INITMENUPOPUP, [this](Message&) {
            ++popupsOpened;
            return 0;
        });
        Messages().OnCommandRange(ID_UI_ALPHA, ID_UI_DELTA,
                                  [this](WORD, WORD id, HWND) { commands.push_back(id); });
        const RECT rect = {100, 100, 400, 300};
        Create(nullptr, rect, L"Command bar owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    }
    CommandStateUpdater updater;
    int popupsOpened = 0;
    std::vector<WORD> commands;
};

TEST(CommandBar, LoadsTheToolbarImagesByCommand)
{
    BarOwner owner;
    RecordingBar bar;
    ASSERT_NE(bar.Create(owner), nullptr);
    ASSERT_TRUE(bar.LoadImages(IDR_UI_MENUIMAGES));
    EXPECT_EQ(bar.ImageSize().cx, 16);
    EXPECT_EQ(bar.ImageSize().cy, 15);
    // The separator takes no image.
    EXPECT_EQ(bar.ImageOf(ID_UI_ALPHA), 0);
    EXPECT_EQ(bar.ImageOf(ID_UI_BETA), 1);
    EXPECT_EQ(bar.ImageOf(ID_UI_GAMMA), 2);
    EXPECT_EQ(bar.ImageOf(ID_UI_DELTA), -1);
    EXPECT_FALSE(bar.LoadImages(IDD_UI_MISSING));
    EXPECT_EQ(bar.ImageOf(ID_UI_ALPHA), 0);  // a failed load keeps the images
}

TEST(CommandBar, PopupItemsAreDrawnWithImagesAndGivenBack)
{
    BarOwner owner;
    RecordingBar bar;
    ASSERT_NE(bar.Create(owner), nullptr);
    ASSERT_TRUE(bar.LoadImages(IDR_UI_MENUIMAGES));

    HMENU menu = ::CreatePopupMenu();
    ::AppendMenuW(menu, MF_STRING, kCaptionItem, L"TAMO Presenter");
    ::AppendMenuW(menu, MF_STRING | MF_MENUBREAK, ID_UI_ALPHA, L"&Alpha\tCtrl+A");
    ::AppendMenuW(menu, MF_STRING, ID_UI_BETA, L"&Beta");
    ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuW(menu, MF_STRING, ID_UI_GAMMA, L"&Gamma");
    // Longer than any fixed buffer a menu helper might use.
    const std::wstring longText = L"&Delta " + std::wstring(280, L'.');
    ::AppendMenuW(menu, MF_STRING, ID_UI_DELTA, longText.c_str());

    // While the menu shows: take a picture and close it.
    bool pictureTaken = false;
    ThreadTimer closer;
    closer.Start(400, [&] {
        closer.Stop();
        if (HWND popup = ::FindWindowW(L"#32768", nullptr)) {
            pictureTaken = tamo::test::SaveWindowPng(popup, tamo::test::OutputPath(L"command-bar-menu.png"));
        }
        ::EndMenu();
    });
    EXPECT_TRUE(bar.TrackPopupMenu(menu, TPM_LEFTBUTTON, 120, 120));
    EXPECT_TRUE(pictureTaken);

    // The owner's updater set the states before the items were drawn.
    EXPECT_GE(owner.popupsOpened, 1);
    EXPECT_GE(bar.captionMeasured, 1);
    ASSERT_EQ(bar.drawnStates.count(ID_UI_BETA), 1u);
    EXPECT_TRUE(bar.drawnStates[ID_UI_BETA] & ODS_GRAYED);
    EXPECT_TRUE(bar.drawnStates[ID_UI_GAMMA] & ODS_CHECKED);
    EXPECT_FALSE(bar.drawnStates[ID_UI_ALPHA] & (ODS_GRAYED | ODS_CHECKED));
    EXPECT_EQ(bar.drawnImages[ID_UI_ALPHA], 0);
    EXPECT_EQ(bar.drawnImages[ID_UI_GAMMA], 2);
    EXPECT_EQ(bar.drawnImages[ID_UI_DELTA], -1);

    // Afterwards the menu is as it was: plain text items, column break kept.
    for (UINT id : {kCaptionItem, UINT(ID_UI_ALPHA), UINT(ID_UI_BETA), UINT(ID_UI_GAMMA)}) {
        wchar_t text[64] = {};
        MENUITEMINFOW info = {};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_STRING | MIIM_DATA;
        info.dwTypeData = text;
        info.cch = 63;
        ASSERT_TRUE(::GetMenuItemInfoW(menu, id, FALSE, &info));
        SCOPED_TRACE(id);
        EXPECT_FALSE(info.fType & MFT_OWNERDRAW);
        EXPECT_EQ(info.dwItemData, 0u);
        EXPECT_NE(text[0], L'\0');
    }
    wchar_t alpha[64] = {};
    ::GetMenuStringW(menu, ID_UI_ALPHA, alpha, 64, MF_BYCOMMAND);
    EXPECT_STREQ(alpha, L"&Alpha\tCtrl+A");
    EXPECT_TRUE(::GetMenuState(menu, ID_UI_ALPHA, MF_BYCOMMAND) & MF_MENUBREAK);
    std::wstring delta(400, L'\0');
    delta.resize(static_cast<size_t>(::GetMenuStringW(menu, ID_UI_DELTA, delta.data(), 400, MF_BYCOMMAND)));
    EXPECT_EQ(delta, longText);

    // A command chosen in the bar's menu reaches the owner.
    bar.SendMessage(WM_COMMAND, MAKEWPARAM(ID_UI_ALPHA, 0), 0);
    EXPECT_EQ(owner.commands, (std::vector<WORD>{ID_UI_ALPHA}));
    ::DestroyMenu(menu);
}

}  // namespace
}  // namespace tamo::ui
