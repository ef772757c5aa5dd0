// The program itself, started from staged folders with the component
// stand-ins and driven from outside like a user would.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>

#include "ProgramTestFixture.h"
#include "StartupTestSupport.h"
#include "uikit/resource/ResourceIds.h"
#include "remote/server/ScreenServerLauncher.h"
#include "tests/support/TestOutput.h"
#include "tests/tools/TestDriver.h"

using namespace tamo::test;

namespace {

TEST_F(ProgramTest, ShowsTheDialogAlongTheBottomAndEndsWithEscape)
{
    const std::wstring folder = FreshFolder(L"e2e-start");
    StageProgram(folder);
    auto program = Start(folder);
    ASSERT_TRUE(program);
    HWND dialog = MainDialog(*program);
    ASSERT_TRUE(dialog);

    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    HWND owner = driver::FindTopWindow(program->Id(), L"TamoFullscreenWin", L"", kStartMs);
    ASSERT_TRUE(owner) << "the full-screen owner window is shown";
    RECT ownerRect;
    GetWindowRect(owner, &ownerRect);
    EXPECT_EQ(ownerRect.right - ownerRect.left, screenWidth);
    EXPECT_EQ(ownerRect.bottom - ownerRect.top, screenHeight);
    EXPECT_EQ(GetWindow(dialog, GW_OWNER), owner);

    RECT dialogRect;
    GetWindowRect(dialog, &dialogRect);
    EXPECT_EQ(dialogRect.left, 0);
    EXPECT_EQ(dialogRect.right, screenWidth);
    EXPECT_EQ(dialogRect.bottom, screenHeight);
    EXPECT_GT(dialogRect.bottom - dialogRect.top, 10);

    // Board mode: "Window Mode" offered, "Board Mode" hidden on the same place,
    // from the dialog's first showing, in the foreground or not.
    EXPECT_TRUE(driver::ReadControl(dialog, IDC_WINDOW_MODE).visible);
    EXPECT_FALSE(driver::ReadControl(dialog, IDC_BOARD_MODE).visible);
    SetForegroundWindow(dialog);
    EXPECT_EQ(driver::ReadControl(dialog, IDC_CLOCK).text, L"00:00:00");
    // The module is started without waiting for it to come up; starting a
    // Wine process takes seconds on a busy machine.
    EXPECT_TRUE(Eventually([] { return ScreenServerRuns(); }, kStartMs))
        << "the screen-capture module was started";
    EXPECT_TRUE(program->WaitForDebugLine("Found component file: ", 0));

    EXPECT_TRUE(driver::SaveWindowPng(GetDesktopWindow(), OutputPath(L"main-window.png")));
    // The toolbar's buttons draw their pictures themselves.
    for (int id : {IDC_MENU_BUTTON, IDC_TOOL_LINE, IDC_COLOR_1, IDC_RECORD})
        EXPECT_EQ(GetWindowLongPtrW(GetDlgItem(dialog, id), GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW) << id;

    driver::PostKey(dialog, VK_ESCAPE);
    EXPECT_EQ(ExitCode(*program), 2u);
    EXPECT_FALSE(ScreenServerRuns()) << "the screen-capture module was stopped at exit";
}

TEST_F(ProgramTest, EndingAsSoonAsTheWindowShowsLeavesNoScreenServerRunning)
{
    // The window shows before the program's screen server has come up; an
    // end right then must still stop it rather than leave it running alone.
    const std::wstring folder = FreshFolder(L"e2e-quick-end");
    StageProgram(folder);
    auto program = Start(folder);
    ASSERT_TRUE(program);
    HWND dialog = MainDialog(*program);
    ASSERT_TRUE(dialog);
    driver::PostKey(dialog, VK_ESCAPE);
    EXPECT_EQ(ExitCode(*program), 2u);
    EXPECT_TRUE(driver::WaitUntilNoProcessNamed(kScreenServerFileW, kServerEndMs))
        << "a screen-capture module outlived the program";
}

TEST_F(ProgramTest, ExitKeysEndWithTheExitCommand)
{
    const std::wstring folder = FreshFolder(L"e2e-exit-keys");
    StageProgram(folder);
    const std::vector<WORD> chords[] = {{VK_CONTROL, 'X'}, {VK_MENU, VK_F4}};
    for (const auto& chord : chords) {
        SCOPED_TRACE(chord[1]);
        auto program = Start(folder);
        ASSERT_TRUE(program);
        HWND dialog = MainDialog(*program);
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(Eventually([&] {
            SetForegroundWindow(dialog);
            return GetForegroundWindow() == dialog;
        }));
        ASSERT_TRUE(driver::TypeChord(dialog, chord));
        EXPECT_EQ(ExitCode(*program), 57665u);
    }
}

TEST_F(ProgramTest, SecondCopyShowsItsMessageAndEndsWithOne)
{
    const std::wstring folder = FreshFolder(L"e2e-second");
    StageProgram(folder);
    auto first = Start(folder);
    ASSERT_TRUE(first);
    HWND dialog = MainDialog(*first);
    ASSERT_TRUE(dialog);

    auto second = Start(folder);
    ASSERT_TRUE(second);
    driver::MessageBoxText box;
    ASSERT_TRUE(driver::FindMessageBox(second->Id(), kStartMs, box));
    EXPECT_EQ(box.caption, L"TamoPresenter");
    EXPECT_EQ(box.text, L"There's already another one TamoPresenter running now.");
    driver::PressButton(box.window, IDOK);
    EXPECT_EQ(ExitCode(*second), 1u);

    EXPECT_TRUE(IsWindowVisible(dialog)) << "the first copy keeps running";
    driver::PostCommand(dialog, ID_APP_EXIT);
    EXPECT_EQ(ExitCode(*first), 57665u);
}

TEST_F(ProgramTest, ComponentFailureShowsItsBoxAndEndsWithZero)
{
    struct Case {
        const wchar_t* name;
        std::vector<std::wstring> without;
        const wchar_t* replaceReader;  // a stand-in for streamreader.ax, or null
        const wchar_t* unregister;     // a filter to unregister for the run, or null
        const wchar_t* text;
    };
    const Case cases[] = {
        {L"e2e-no-deskfeed",
         {L"deskfeed.mod"},
         nullptr,
         nullptr,
         L"Program file \"deskfeed.mod\" is either corrupt or missing. \nPlease reinstall player or contact "
         L"with "
         L"technical support."},
        {L"e2e-old-reader",
         {},
         L"old\\streamreader.ax",
         nullptr,
         L"Incorrect component version: streamreader.ax.  Please reinstall program."},
        {L"e2e-unregistered",
         {},
         nullptr,
         L"colorconvert.ax",
         L"colorconvert.ax is not registered.  Please reinstall the application or contact technical "
         L"support"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.name));
        const std::wstring folder = FreshFolder(c.name);
        StageProgram(folder, c.without);
        if (c.replaceReader)
            CopyInto(FixturePath(c.replaceReader), folder, L"streamreader.ax");
        if (c.unregister) {
            ASSERT_TRUE(CallRegistration(FixturePath(c.unregister), "DllUnregisterServer"));
        }

        auto program = Start(folder);
        ASSERT_TRUE(program);
        driver::MessageBoxText box;
        const bool shown = driver::FindMessageBox(program->Id(), kStartMs, box);
        if (c.unregister)
            CallRegistration(FixturePath(c.unregister), "DllRegisterServer");
        ASSERT_TRUE(shown);
        EXPECT_EQ(box.caption, L"Error");
        // Message boxes show a line break as CR LF or LF alike.
        std::wstring text = box.text;
        for (size_t at; (at = text.find(L"\r\n")) != std::wstring::npos;)
            text.erase(at, 1);
        EXPECT_EQ(text, c.text);
        driver::PressButton(box.window, IDOK);
        EXPECT_EQ(ExitCode(*program), 0u);
        EXPECT_FALSE(driver::FindTopWindow(program->Id(), L"TamoFullscreenWin", L"", 0));
    }
}

// Wine takes the user's language from the Linux locale of the process tree,
// so this runs as its own test entry under LANG=de_DE.UTF-8.
TEST_F(ProgramTest, GermanModuleIsPickedForAGermanUser)
{
    if (PRIMARYLANGID(GetUserDefaultUILanguage()) != LANG_GERMAN)
        GTEST_SKIP() << "needs LANG=de_DE.UTF-8";
    const std::wstring folder = FreshFolder(L"e2e-german");
    StageProgram(folder);
    ASSERT_TRUE(CopyInto(FixturePath(L"lang\\TamoPresenterDE.dll"), folder, L"TamoPresenterDE.dll"));
    auto program = Start(folder);
    ASSERT_TRUE(program);
    HWND dialog = MainDialog(*program, L"TamoPresenter (Deutsch)");
    ASSERT_TRUE(dialog) << "the title comes from the German module";
    // The module has no dialog of its own: the program's template stands in.
    EXPECT_EQ(driver::ReadControl(dialog, IDC_CLOCK).text, L"00:00:00");
    driver::PostCommand(dialog, ID_APP_EXIT);
    EXPECT_EQ(ExitCode(*program), 57665u);
}

TEST_F(ProgramTest, CommandLineFileReachesTheDialog)
{
    const std::wstring folder = FreshFolder(L"e2e-command-line");
    StageProgram(folder);
    // A board file whose first tag is not the document's: the reader reports
    // a wrong type, which the board-file commands show as a bad board file.
    const char wrongTag[] = {0x01, 0x02, 0x00, static_cast<char>(0xFD), static_cast<char>(0xFF), 0x07, 0x00};
    ASSERT_TRUE(WriteFileBytes(folder + L"wrong tag.wbx", std::string(wrongTag, sizeof wrongTag)));
    struct Case {
        std::wstring arguments;
        std::string expected;      // debug line; empty: none
        const wchar_t* errorText;  // the error box's message; null: no box
    };
    const std::string stage = Narrow(folder);
    const Case cases[] = {
        {L"\"" + folder + L"My Lesson.wbx\"", "Open board file: " + stage + "My Lesson.wbx",
         L"The specified file name and path is not found.  Please specify another file and try opening "
         L"again."},
        {L"\"" + folder + L"wrong tag.wbx\"", "Open board file: " + stage + "wrong tag.wbx",
         L"Invalid Board File format."},
        // A recording named on the command line is replayed: the replay
        // tests start the program so, with the real replay filters.
        {L"\"" + folder + L"notes.txt\"", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.arguments));
        auto program = Start(folder, c.arguments);
        ASSERT_TRUE(program);
        HWND dialog = MainDialog(*program);
        ASSERT_TRUE(dialog);
        if (!c.expected.empty()) {
            EXPECT_TRUE(program->WaitForDebugLine(c.expected, kStartMs));
        } else {
            Sleep(500);
            EXPECT_FALSE(program->WaitForDebugLine("Open ", 0));
        }
        if (c.errorText) {
            HWND box = driver::FindTopWindow(program->Id(), L"#32770", L"Error", kStartMs);
            ASSERT_TRUE(box) << "the error box (template 130) is shown";
            EXPECT_EQ(driver::ReadControl(box, IDC_ERROR_MESSAGE).text, c.errorText);
            EXPECT_FALSE(IsWindowEnabled(dialog)) << "the main dialog waits for the box";
            driver::PressButton(box, IDOK);
            EXPECT_TRUE(Eventually([&] { return IsWindowEnabled(dialog) && IsWindowVisible(dialog); }));
        }
        driver::PostKey(dialog, VK_ESCAPE);
        EXPECT_EQ(ExitCode(*program), 2u);
    }
}

TEST_F(ProgramTest, PrivateMessagesFromAnotherProcessCarryNothingTheProgramTrusts)
{
    const std::wstring folder = FreshFolder(L"e2e-forged-messages");
    StageProgram(folder);
    auto program = Start(folder);
    ASSERT_TRUE(program);
    HWND dialog = MainDialog(*program);
    ASSERT_TRUE(dialog);
    // The open messages with addresses that mean nothing in the program.
    for (WPARAM garbage : {WPARAM{0x10}, WPARAM{0xDEADBEEF}, ~WPARAM{0}}) {
        for (UINT message : {WM_TAMO_OPEN_BOARD_FILE, WM_TAMO_OPEN_RECORDING})
            ASSERT_TRUE(PostMessageW(dialog, message, garbage, static_cast<LPARAM>(garbage)));
    }
    // The key comes after them: the program took them and still works.
    driver::PostKey(dialog, VK_ESCAPE);
    EXPECT_EQ(ExitCode(*program), 2u);
    EXPECT_FALSE(program->WaitForDebugLine("Open ", 0)) << "nothing was opened";
}

TEST_F(ProgramTest, WindowModeDocksAloneAndBoardModeBringsTheBoardBack)
{
    const std::wstring folder = FreshFolder(L"e2e-modes");
    StageProgram(folder);
    auto program = Start(folder);
    ASSERT_TRUE(program);
    HWND dialog = MainDialog(*program);
    ASSERT_TRUE(dialog);
    HWND owner = driver::FindTopWindow(program->Id(), L"TamoFullscreenWin", L"", kStartMs);
    ASSERT_TRUE(owner);

    // Entering Window mode builds the annotation canvas's tiles: several
    // seconds under Wine.
    driver::PressButton(dialog, IDC_WINDOW_MODE);
    EXPECT_TRUE(Eventually([&] { return !IsWindowVisible(owner); }, kStartMs))
        << "the desktop shows in Window mode";
    EXPECT_TRUE(GetWindowLongPtrW(dialog, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_TRUE(Eventually([&] { return driver::ReadControl(dialog, IDC_BOARD_MODE).visible; }, kStartMs));
    EXPECT_FALSE(driver::ReadControl(dialog, IDC_WINDOW_MODE).visible);
    RECT docked;
    GetWindowRect(dialog, &docked);
    EXPECT_EQ(docked.bottom, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(docked.right - docked.left, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_TRUE(driver::SaveWindowPng(GetDesktopWindow(), OutputPath(L"window-mode.png")));

    driver::PressButton(dialog, IDC_BOARD_MODE);
    EXPECT_TRUE(Eventually([&] { return IsWindowVisible(owner); }));
    SetForegroundWindow(dialog);
    EXPECT_TRUE(Eventually([&] { return driver::ReadControl(dialog, IDC_WINDOW_MODE).visible; }));

    driver::PostCommand(dialog, ID_APP_EXIT);
    EXPECT_EQ(ExitCode(*program), 57665u);
}

// The lowest screen row left free by the desktop toolbars on the bottom edge,
// as the shell tells a toolbar that registers after them: a window of this
// test registered for a moment.
int FreeBottomRow()
{
    HWND probe = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                 nullptr, nullptr);
    APPBARDATA data = {};
    data.cbSize = sizeof data;
    data.hWnd = probe;
    data.uCallbackMessage = WM_APP;
    data.uEdge = ABE_BOTTOM;
    int bottom = -1;
    if (probe && SHAppBarMessage(ABM_NEW, &data)) {
        data.rc = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        SHAppBarMessage(ABM_QUERYPOS, &data);
        bottom = data.rc.bottom;
        SHAppBarMessage(ABM_REMOVE, &data);
    }
    if (probe)
        DestroyWindow(probe);
    return bottom;
}

// A program that crashes in Window mode cannot take its docked dialog off the
// shell's list of desktop toolbars; the next start still docks at the bottom
// edge of the screen, and the shell reserves just the dialog's strip.
TEST_F(ProgramTest, AfterACrashInWindowModeTheNextStartDocksAtTheScreenEdge)
{
    const std::wstring folder = FreshFolder(L"e2e-crash-docked");
    StageProgram(folder);
    for (const bool crash : {true, false}) {
        SCOPED_TRACE(crash ? "before the crash" : "after the crash");
        auto program = Start(folder);
        ASSERT_TRUE(program);
        HWND dialog = MainDialog(*program);
        ASSERT_TRUE(dialog);
        driver::PressButton(dialog, IDC_WINDOW_MODE);
        ASSERT_TRUE(
            Eventually([&] { return driver::ReadControl(dialog, IDC_BOARD_MODE).visible; }, kWindowModeMs));
        RECT docked;
        GetWindowRect(dialog, &docked);
        EXPECT_EQ(docked.bottom, GetSystemMetrics(SM_CYSCREEN));
        EXPECT_EQ(docked.left, 0);
        EXPECT_EQ(docked.right, GetSystemMetrics(SM_CXSCREEN));
        EXPECT_EQ(FreeBottomRow(), docked.top) << "the dialog's strip is reserved, and nothing below it";
        if (crash) {
            program->Crash();
            continue;
        }
        driver::PostCommand(dialog, ID_APP_EXIT);
        EXPECT_EQ(ExitCode(*program), 57665u);
        EXPECT_EQ(FreeBottomRow(), GetSystemMetrics(SM_CYSCREEN)) << "the exit gave the strip back";
    }
}

}  // namespace
