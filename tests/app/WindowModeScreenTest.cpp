// The program as a user starts it, seen on the screen: the board shows at
// start, Window mode draws over a real desktop window (an xterm on the test
// display) in the pen's colour, and Undo and Erase All give the desktop back.
// Nothing here prepares what the program must do itself.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "DesktopWindow.h"
#include "ManagedDesktop.h"
#include "ProgramTestFixture.h"
#include "XScreen.h"
#include "tests/support/TestOutput.h"
#include "uikit/resource/ResourceIds.h"

using namespace tamo::test;

namespace {

// How long a change may take to reach the screen.
constexpr DWORD kSeenMs = 10000;
// How long a command may take to change the bar's buttons on a machine whose
// cores are all busy.
constexpr DWORD kCommandMs = 15000;

// The file-name boxes of the system's file dialogs (cmb13, edt1).
constexpr int kFileNameCombo = 0x47C;
constexpr int kFileNameEdit = 0x480;

class ScreenTest : public BoardProgramTest {
protected:
    void SetUp() override { m_work = FreshFolder(L"screen-test-work"); }

    void Click(int id) { driver::PressButton(m_dialog, id); }
    // A pen or tool chosen as a user does: the program hands it to the canvas
    // when its queue runs empty, and checks its button then.
    bool Choose(int id)
    {
        Click(id);
        return Eventually([&] { return driver::ReadControl(m_dialog, id).checked; });
    }
    bool EventuallyEnabled(int id, bool enabled, DWORD timeoutMs = kCommandMs)
    {
        return Eventually([&] { return driver::ReadControl(m_dialog, id).enabled == enabled; }, timeoutMs);
    }

    bool InkAt(POINT point, COLORREF colour)
    {
        return ScreenShowsNear(m_screen, point, colour, false, kSeenMs);
    }
    bool DesktopAt(POINT point, DWORD timeoutMs = kSeenMs)
    {
        return ScreenShowsNear(m_screen, point, kDesktopColour, true, timeoutMs);
    }
    // The board page at a point of the board canvas (client coordinates): the
    // page's colour, not the black owner window, and the canvas on top there.
    bool BoardShows(POINT point)
    {
        POINT screen = point;
        ClientToScreen(m_canvas, &screen);
        return Eventually([&] { return WindowFromPoint(screen) == m_canvas; }) &&
               ScreenShowsNear(m_screen, screen, m_boardColour, true, kSeenMs);
    }

    // The screen's two leftmost pixel columns at a row: the preview bar
    // leaves its edge there while it is slid out, and the board lies beside
    // it; the black full-screen owner window must not show through.
    bool LeftEdgeShowsNoOwner(LONG y)
    {
        const COLORREF black = RGB(0, 0, 0);
        const ULONGLONG deadline = GetTickCount64() + kSeenMs;
        do {
            if (m_screen.Grab() && !Near(m_screen.Pixel(0, y), black, 8) &&
                !Near(m_screen.Pixel(1, y), black, 8))
                return true;
            Sleep(50);
        } while (GetTickCount64() < deadline);
        return false;
    }

    // What the screen showed at the point, and a picture of it all.
    std::string Seen(POINT point, const std::wstring& shot)
    {
        m_screen.SavePng(OutputPath(shot));
        HWND top = WindowFromPoint(point);
        return "the screen shows " + Hex(m_screen.Pixel(point.x, point.y)) + " at " +
               std::to_string(point.x) + "," + std::to_string(point.y) + " (" + Narrow(shot) +
               "), where the mouse finds " +
               (top ? Narrow(driver::ClassName(top)) : std::string("no window")) +
               ", the active window being " +
               Narrow(GetForegroundWindow() ? driver::ClassName(GetForegroundWindow()) : L"none");
    }
    void Shot(const std::wstring& name) { m_screen.SavePng(OutputPath(name)); }

    // A box shows on the screen: its face, not the board or the black owner
    // window, at the lower left corner of its client area, where a box keeps
    // a margin.
    static POINT BoxCorner(HWND box)
    {
        RECT client{};
        GetClientRect(box, &client);
        POINT corner{client.left + 6, client.bottom - 6};
        ClientToScreen(box, &corner);
        return corner;
    }
    bool BoxShows(HWND box)
    {
        return ScreenShowsNear(m_screen, BoxCorner(box), GetSysColor(COLOR_BTNFACE), true, kSeenMs);
    }
    std::string SeenBox(HWND box, const std::wstring& shot) { return Seen(BoxCorner(box), shot); }

    void BoardShowsAndTakesTheMouse(const std::wstring& name, bool managed);
    void BoardShowsAfterAnErrorBox(const std::wstring& name);

    // A shape is placed by a click at one corner, a move and a click at the
    // other.
    static void PlaceShape(HWND canvas, POINT from, POINT to)
    {
        const auto at = [](LONG x, LONG y) { return static_cast<LPARAM>(MAKELONG(x, y)); };
        for (POINT corner : {from, to}) {
            PostMessageW(canvas, WM_MOUSEMOVE, 0, at(corner.x, corner.y));
            PostMessageW(canvas, WM_LBUTTONDOWN, MK_LBUTTON, at(corner.x, corner.y));
            PostMessageW(canvas, WM_LBUTTONUP, 0, at(corner.x, corner.y));
        }
    }

    // A click with the real mouse on a button of the main dialog.
    void MouseClick(int id)
    {
        const RECT button = driver::ReadControl(m_dialog, id).screenRect;
        const POINT centre{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
        RealMouseStroke(centre, centre);
    }

    std::wstring m_work;
    XScreen m_screen{FreshFolder(L"screen-test-grabs")};
    // The page colour of a new board (the settings' default, a dark green).
    COLORREF m_boardColour = RGB(0x00, 0x50, 0x0F);
};

// The board shows and takes the mouse at start and back from Window mode,
// with the owner window activated by the start and by the user's clicks.
// `name` names the staged folder and the screenshots.
void ScreenTest::BoardShowsAndTakesTheMouse(const std::wstring& name, bool managed)
{
    const auto shot = [&](const wchar_t* what) { return name + L"-" + what + L".png"; };
    StartProgram(name.c_str());
    const COLORREF red = RGB(0xFF, 0, 0);
    const POINT blank{300, 100};
    EXPECT_TRUE(BoardShows(blank)) << "at start; " << Seen(blank, shot(L"at-start-failed"));
    // A window manager places the slid-out preview bar as it likes.
    if (!managed) {
        EXPECT_TRUE(LeftEdgeShowsNoOwner(blank.y))
            << "the left edge at start; " << Seen({0, blank.y}, shot(L"left-edge-failed"));
    }
    Shot(shot(L"at-start"));
    // A stroke with the real mouse, the first thing a user does: the board
    // takes it and stays above its owner window.
    RealMouseStroke({200, 200}, {400, 200});
    EXPECT_TRUE(InkAt({300, 200}, red))
        << "the board took the stroke; " << Seen({300, 200}, shot(L"stroke-failed"));
    EXPECT_TRUE(BoardShows(blank)) << "after a stroke; " << Seen(blank, shot(L"after-stroke-failed"));

    // Window mode and back with the real mouse; back in Board mode the main
    // dialog lies in the owner window, so a click on its buttons activates
    // the owner window.
    MouseClick(IDC_WINDOW_MODE);
    ASSERT_TRUE(EventuallyEnabled(IDC_OPEN_FILE, false, kWindowModeMs));
    MouseClick(IDC_BOARD_MODE);
    ASSERT_TRUE(EventuallyEnabled(IDC_OPEN_FILE, true, kWindowModeMs));
    EXPECT_TRUE(BoardShows(blank)) << "after Window mode; " << Seen(blank, shot(L"after-window-mode-failed"));
    Shot(shot(L"after-window-mode"));
    MouseClick(IDC_COLOR_1);
    EXPECT_TRUE(BoardShows(blank)) << "after a click on the dialog; "
                                   << Seen(blank, shot(L"after-dialog-click-failed"));
    RealMouseStroke({200, 300}, {400, 300});
    EXPECT_TRUE(InkAt({300, 300}, red))
        << "the board took the stroke after Window mode; " << Seen({300, 300}, shot(L"second-stroke-failed"));
    EXPECT_TRUE(BoardShows(blank)) << Seen(blank, shot(L"after-second-stroke-failed"));
    ExitWithoutSaving();
}

TEST_F(ScreenTest, TheBoardShowsAndTakesTheMouseAtStartAndAfterWindowMode)
{
    BoardShowsAndTakesTheMouse(L"screen-board", false);
}

// The same under a window manager, which stacks the windows it manages by
// its own rules: the full-screen owner window must never come over the board.
TEST_F(ScreenTest, UnderAWindowManagerTheBoardShowsAndTakesTheMouseAtStartAndAfterWindowMode)
{
    ManagedDesktop desktop(m_work);
    ASSERT_TRUE(desktop.Started()) << "openbox (scripts/setup installs it)";
    BoardShowsAndTakesTheMouse(L"managed-board", true);
}

// The board shows and takes the mouse once an error box is closed: a recent
// file that has gone is reported, and OK returns to the board.
void ScreenTest::BoardShowsAfterAnErrorBox(const std::wstring& name)
{
    const auto shot = [&](const wchar_t* what) { return name + L"-" + what + L".png"; };
    StartProgram(name.c_str());
    const POINT blank{300, 100};
    ASSERT_TRUE(BoardShows(blank)) << "at start; " << Seen(blank, shot(L"at-start-failed"));

    // A board saved, so that the recent list names it, and then deleted.
    const std::wstring gone = m_folder + L"gone.WBX";
    driver::PostCommand(m_dialog, ID_FILE_SAVE);
    HWND save = WindowWithControl(m_program->Id(), {kFileNameCombo, kFileNameEdit}, kStartMs);
    ASSERT_TRUE(save) << "the save dialog";
    ASSERT_TRUE(Eventually([&] { return driver::FillFileDialog(save, gone); }));
    ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(gone); }, kStartMs)) << "saved";
    ASSERT_TRUE(std::filesystem::remove(gone));
    EXPECT_TRUE(BoardShows(blank)) << "after the save dialog; " << Seen(blank, shot(L"after-save-failed"));

    // Each closing of the box is a new chance for the owner to come up.
    constexpr int kRounds = 3;
    for (int round = 1; round <= kRounds; ++round) {
        driver::PostCommand(m_dialog, ID_RECENT_FILE_FIRST);
        HWND error = driver::FindTopWindow(m_program->Id(), L"#32770", L"Error", kStartMs);
        ASSERT_TRUE(error) << "the missing file is reported, round " << round;
        EXPECT_TRUE(BoxShows(error)) << "the error box, round " << round << "; "
                                     << SeenBox(error, shot(L"error-box-failed"));
        if (round == 1)
            Shot(shot(L"error-box"));
        driver::PressButton(error, IDOK);
        ASSERT_TRUE(Eventually([&] { return !IsWindow(error); }));
        EXPECT_TRUE(BoardShows(blank))
            << "after the error box, round " << round << "; " << Seen(blank, shot(L"after-error-failed"));
    }
    Shot(shot(L"after-error"));
    const COLORREF red = RGB(0xFF, 0, 0);
    RealMouseStroke({200, 200}, {400, 200});
    EXPECT_TRUE(InkAt({300, 200}, red))
        << "the board took the stroke after the error box; " << Seen({300, 200}, shot(L"stroke-failed"));
    ExitWithoutSaving();
}

TEST_F(ScreenTest, AfterAnErrorBoxTheBoardShowsAndTakesTheMouse)
{
    BoardShowsAfterAnErrorBox(L"screen-error");
}

TEST_F(ScreenTest, UnderAWindowManagerTheBoardShowsAndTakesTheMouseAfterAnErrorBox)
{
    ManagedDesktop desktop(m_work);
    ASSERT_TRUE(desktop.Started()) << "openbox (scripts/setup installs it)";
    BoardShowsAfterAnErrorBox(L"managed-error");
}

// A board file named on the command line that has gone is reported as the
// program starts: the box stays in front of the board and its owner window
// and keeps the keyboard, also once the program has restacked its windows a
// second after start, and OK gives the board back.
TEST_F(ScreenTest, AnErrorBoxAtStartStaysInFrontOfTheBoard)
{
    m_folder = FreshFolder(L"screen-start-error");
    StageProgram(m_folder);
    m_program = Start(m_folder, L"\"" + m_folder + L"gone.wbx\"");
    ASSERT_TRUE(m_program);
    m_dialog = MainDialog(*m_program);
    ASSERT_TRUE(m_dialog);
    HWND error = driver::FindTopWindow(m_program->Id(), L"#32770", L"Error", kStartMs);
    ASSERT_TRUE(error) << "the missing file is reported";
    EXPECT_TRUE(BoxShows(error)) << "as the program starts; "
                                 << SeenBox(error, L"start-error-box-failed.png");
    HWND owner = GetWindow(m_dialog, GW_OWNER);
    ASSERT_TRUE(owner);
    ASSERT_TRUE(
        Eventually([&] { return (GetWindowLongPtrW(owner, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }, kStartMs))
        << "the windows restacked after start";
    EXPECT_TRUE(BoxShows(error)) << "after the restack; "
                                 << SeenBox(error, L"start-error-restack-failed.png");
    EXPECT_EQ(GetForegroundWindow(), error)
        << "the box keeps the keyboard; the active window is "
        << Narrow(GetForegroundWindow() ? driver::ClassName(GetForegroundWindow()) : L"none");
    Shot(L"start-error-box.png");
    driver::PressButton(error, IDOK);
    ASSERT_TRUE(Eventually([&] { return !IsWindow(error); }));
    m_canvas = driver::FindTopWindow(m_program->Id(), L"TamoBoardCanvas", L"", kStartMs);
    ASSERT_TRUE(m_canvas);
    const POINT blank{300, 100};
    EXPECT_TRUE(BoardShows(blank)) << "after the box; " << Seen(blank, L"start-error-after-failed.png");
    ExitWithoutSaving();
}

TEST_F(ScreenTest, WindowModeInkOverTheDesktopAndItsUndoAndEraseAll)
{
    DesktopWindow desktop(m_work);
    ASSERT_TRUE(desktop.Started()) << "xterm (scripts/setup installs it)";
    const POINT middle{(kInside.left + kInside.right) / 2, (kInside.top + kInside.bottom) / 2};
    ASSERT_TRUE(DesktopAt(middle, kStartMs)) << Seen(middle, L"screen-xterm-missing.png");

    StartProgram(L"screen-window-mode");
    Click(IDC_WINDOW_MODE);
    ASSERT_TRUE(EventuallyEnabled(IDC_OPEN_FILE, false, kWindowModeMs));
    HWND annotation = driver::FindTopWindow(m_program->Id(), L"TamoWindowCanvas", L"", kStartMs);
    ASSERT_TRUE(annotation);
    EXPECT_TRUE(DesktopAt(middle)) << "Window mode shows the desktop; "
                                   << Seen(middle, L"screen-window-mode-failed.png");
    Shot(L"screen-window-mode.png");

    // The brush in the default colour (the first slot, red) across the xterm.
    Click(IDC_PEN_BRUSH);
    const COLORREF red = RGB(0xFF, 0, 0);
    const LONG brushY = kInside.top + 30;
    Drag(annotation, {kInside.left, brushY}, {kInside.right, brushY});
    ASSERT_TRUE(EventuallyEnabled(IDC_UNDO, true));
    const POINT onBrush{middle.x, brushY};
    EXPECT_TRUE(InkAt(onBrush, red)) << "brush ink in the pen's colour; "
                                     << Seen(onBrush, L"screen-brush-failed.png");
    EXPECT_TRUE(DesktopAt(middle)) << "the desktop beside the stroke";
    Shot(L"screen-brush-over-xterm.png");

    Click(IDC_UNDO);
    EXPECT_TRUE(DesktopAt(onBrush)) << "Undo gives the desktop back; "
                                    << Seen(onBrush, L"screen-undo-failed.png");
    Shot(L"screen-after-undo.png");

    // The pencil (the pen that shape tools draw with) and a rectangle.
    Click(IDC_PEN_PENCIL);
    const LONG pencilY = kInside.top + 60;
    Drag(annotation, {kInside.left, pencilY}, {kInside.right, pencilY});
    ASSERT_TRUE(Choose(IDC_TOOL_RECT));
    const RECT box{kInside.left + 20, kInside.top + 100, kInside.right - 20, kInside.bottom - 20};
    PlaceShape(annotation, {box.left, box.top}, {box.right, box.bottom});
    const POINT onPencil{middle.x, pencilY};
    const POINT onBox{box.left, (box.top + box.bottom) / 2};
    const POINT inBox{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    EXPECT_TRUE(InkAt(onPencil, red)) << "pencil ink; " << Seen(onPencil, L"screen-pencil-failed.png");
    EXPECT_TRUE(InkAt(onBox, red)) << "the rectangle's edge; " << Seen(onBox, L"screen-shape-failed.png");
    EXPECT_TRUE(DesktopAt(inBox)) << "inside the rectangle";
    Shot(L"screen-pencil-and-shape.png");

    // Erase All over the desktop does not ask, and leaves the desktop.
    Click(IDC_ERASE_ALL);
    for (POINT point : {onPencil, onBox, inBox})
        EXPECT_TRUE(DesktopAt(point))
            << "Erase All gives the desktop back; " << Seen(point, L"screen-erase-all-failed.png");
    Shot(L"screen-after-erase-all.png");
    ExitWithoutSaving();
}

}  // namespace
