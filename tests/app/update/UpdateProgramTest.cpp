// The program's start with an update server in its settings: the check runs
// once the main dialog shows, and an installer that is started ends the
// program with 0. Only an update the release key signed is offered: the
// staged program carries the tests' release key in place of the one it was
// built with, as a release build carries its own.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ProgramTestFixture.h"
#include "StartupTestSupport.h"
#include "WindowAnswers.h"
#include "app/update/UpdateSignature.h"
#include "tests/tools/TestDriver.h"

using namespace tamo::test;

namespace {

std::wstring Server()
{
    const char* server = std::getenv("TAMO_UPDATE_SERVER");
    return server ? std::wstring(server, server + std::strlen(server)) : L"";
}

void WriteUpdateSettings(const std::wstring& folder, const std::wstring& server)
{
    ASSERT_TRUE(
        WritePrivateProfileStringW(L"Update", L"Server", server.c_str(), (folder + L"update.ini").c_str()));
}

// This test program's own key (update_tests.rc) into the staged program file.
void GiveTestReleaseKey(const std::wstring& folder)
{
    std::vector<std::uint8_t> key = tamo::update::BuiltInUpdateKey();
    ASSERT_EQ(key.size(), tamo::update::kUpdateKeyBytes);
    HANDLE update = BeginUpdateResourceW((folder + L"TamoPresenter.exe").c_str(), FALSE);
    ASSERT_TRUE(update);
    ASSERT_TRUE(UpdateResourceW(
        update, MAKEINTRESOURCEW(10) /* RT_RCDATA */, tamo::update::kUpdateKeyResourceName,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), key.data(), static_cast<DWORD>(key.size())));
    ASSERT_TRUE(EndUpdateResourceW(update, FALSE));
}

// A start with nothing offered: the program goes on to open the command
// line's file (missing, so an error box shows) within `startMs`, shows no
// update question, and ends as usual when its window is closed.
class UpdateStartTest : public ProgramTest {
protected:
    static void ExpectTheStartGoesOnWithNoOffer(driver::Process& program, DWORD startMs)
    {
        EXPECT_TRUE(program.WaitForDebugLine("Open board file: ", startMs)) << "the start went on";
        EXPECT_FALSE(WindowWithControl(program.Id(), {IDYES}, 0)) << "no update was offered";
        HWND box = driver::FindTopWindow(program.Id(), L"#32770", L"Error", kStartMs);
        ASSERT_TRUE(box) << "the missing file is reported";
        driver::PressButton(box, IDOK);
        HWND dialog = MainDialog(program);
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(Eventually([&] { return IsWindowEnabled(dialog) != FALSE; }));
        driver::PostKey(dialog, VK_ESCAPE);
        EXPECT_EQ(ExitCode(program), 2u);
    }
};

TEST_F(ProgramTest, AcceptedUpdateStartsTheInstallerAfterTheWindowShowsAndEndsWithZero)
{
    ASSERT_FALSE(Server().empty()) << "TAMO_UPDATE_SERVER is not set: run through run-update-tests.sh";
    const std::wstring folder = FreshFolder(L"e2e-update");
    StageProgram(folder);
    ASSERT_NO_FATAL_FAILURE(GiveTestReleaseKey(folder));
    WriteUpdateSettings(folder, Server() + L"/newer");
    const std::wstring marker = folder + L"installed.txt";
    auto program = Start(folder, L"", {{L"TAMO_UPDATE_MARKER", marker}});
    ASSERT_TRUE(program);

    HWND question = WindowWithControl(program->Id(), {IDYES}, kStartMs);
    ASSERT_TRUE(question);
    EXPECT_EQ(driver::ReadControl(question, kMessageBoxText).text,
              L"Update version is available.  Would you like to upgrade?");
    HWND dialog = driver::FindTopWindow(program->Id(), L"#32770", L"TamoPresenter", 0);
    EXPECT_TRUE(dialog && IsWindowVisible(dialog)) << "the main dialog shows before the question";
    EXPECT_EQ(GetWindow(question, GW_OWNER), dialog);

    driver::PostCommand(question, IDYES);
    EXPECT_EQ(ExitCode(*program), 0u);
    EXPECT_TRUE(Eventually([&] { return std::filesystem::exists(marker); }, 10000)) << "the installer ran";
}

TEST_F(ProgramTest, DeclinedUpdateLeavesTheProgramRunning)
{
    ASSERT_FALSE(Server().empty()) << "TAMO_UPDATE_SERVER is not set: run through run-update-tests.sh";
    const std::wstring folder = FreshFolder(L"e2e-update-declined");
    StageProgram(folder);
    ASSERT_NO_FATAL_FAILURE(GiveTestReleaseKey(folder));
    WriteUpdateSettings(folder, Server() + L"/newer/");
    const std::wstring marker = folder + L"installed.txt";
    // The command line's file is opened once the update check is over: the
    // sign that the program went on after the answer.
    auto program = Start(folder, L"\"" + folder + L"missing.wbx\"", {{L"TAMO_UPDATE_MARKER", marker}});
    ASSERT_TRUE(program);

    HWND question = WindowWithControl(program->Id(), {IDNO}, kStartMs);
    ASSERT_TRUE(question);
    HWND dialog = MainDialog(*program);
    ASSERT_TRUE(dialog);
    driver::PostCommand(question, IDNO);
    EXPECT_TRUE(program->WaitForDebugLine("Open board file: ", kStartMs)) << "the program goes on";
    HWND box = driver::FindTopWindow(program->Id(), L"#32770", L"Error", kStartMs);
    ASSERT_TRUE(box) << "the missing file is reported";
    driver::PressButton(box, IDOK);
    EXPECT_TRUE(Eventually([&] { return IsWindowEnabled(dialog) != FALSE; }));
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_FALSE(std::filesystem::exists(marker)) << "no installer ran";
    driver::PostKey(dialog, VK_ESCAPE);
    EXPECT_EQ(ExitCode(*program), 2u);
}

// A server that sends its answer one byte a second for ever holds the start
// for no more than a few seconds (15 at most, 5 more for a loaded machine).
TEST_F(UpdateStartTest, AServerThatTricklesItsAnswerDoesNotHoldTheStart)
{
    ASSERT_FALSE(Server().empty()) << "TAMO_UPDATE_SERVER is not set: run through run-update-tests.sh";
    constexpr DWORD kLongestStartMs = 20000;
    const std::wstring folder = FreshFolder(L"e2e-update-trickle");
    StageProgram(folder);
    ASSERT_NO_FATAL_FAILURE(GiveTestReleaseKey(folder));
    WriteUpdateSettings(folder, Server() + L"/tricklehead");
    // The command line's file is opened once the update check is over.
    auto program = Start(folder, L"\"" + folder + L"missing.wbx\"");
    ASSERT_TRUE(program);
    ExpectTheStartGoesOnWithNoOffer(*program, kLongestStartMs);
}

// While the update server holds the check (headers at once, then an empty
// line a second until the check gives up), the main window goes on
// answering: the longest it takes to answer a message, asked over and over
// until the check is over, stays far below the check's own bound.
TEST_F(UpdateStartTest, TheWindowAnswersWhileTheUpdateServerTrickles)
{
    ASSERT_FALSE(Server().empty()) << "TAMO_UPDATE_SERVER is not set: run through run-update-tests.sh";
    constexpr DWORD kLongestStartMs = 20000;
    // The goal is 100 ms; a loaded machine under Wine adds its own delays,
    // and the old check held the window for up to 10 s.
    constexpr ULONGLONG kLongestStallMs = 2500;
    constexpr UINT kAnswerWaitMs = 30000;
    const std::wstring folder = FreshFolder(L"e2e-update-stall");
    StageProgram(folder);
    ASSERT_NO_FATAL_FAILURE(GiveTestReleaseKey(folder));
    WriteUpdateSettings(folder, Server() + L"/tricklebody");
    auto program = Start(folder, L"\"" + folder + L"missing.wbx\"");
    ASSERT_TRUE(program);
    HWND dialog = MainDialog(*program);
    ASSERT_TRUE(dialog);

    const ULONGLONG deadline = GetTickCount64() + kLongestStartMs;
    const WindowAnswers figures = AskWhile(
        dialog,
        [&] { return !program->WaitForDebugLine("Open board file: ", 0) && GetTickCount64() < deadline; },
        kAnswerWaitMs);
    ASSERT_TRUE(figures.answeredAll) << "the window did not answer in " << kAnswerWaitMs << " ms";
    std::printf("longest wait for the window's answer while the update server trickles: %llu ms (%d asked)\n",
                figures.longestMs, figures.asked);
    EXPECT_LT(figures.longestMs, kLongestStallMs);
    EXPECT_GT(figures.asked, 10) << "the check was over before the window could be asked";
    ExpectTheStartGoesOnWithNoOffer(*program, kLongestStartMs);
}

TEST_F(UpdateStartTest, AnUpdateTheReleaseKeyDidNotSignIsNeverOffered)
{
    ASSERT_FALSE(Server().empty()) << "TAMO_UPDATE_SERVER is not set: run through run-update-tests.sh";
    struct Case {
        const wchar_t* serverCase;
        bool testKey;  // false: the program as built, whose key (if any) is not the tests'
    };
    for (const Case& c : {Case{L"/forgedtext", true}, Case{L"/otherkey", true}, Case{L"/newer", false}}) {
        SCOPED_TRACE(Narrow(c.serverCase));
        const std::wstring folder = FreshFolder(L"e2e-update-forged");
        StageProgram(folder);
        if (c.testKey) {
            ASSERT_NO_FATAL_FAILURE(GiveTestReleaseKey(folder));
        }
        WriteUpdateSettings(folder, Server() + c.serverCase);
        const std::wstring marker = folder + L"installed.txt";
        // The command line's file is opened once the update check is over.
        auto program = Start(folder, L"\"" + folder + L"missing.wbx\"", {{L"TAMO_UPDATE_MARKER", marker}});
        ASSERT_TRUE(program);
        ExpectTheStartGoesOnWithNoOffer(*program, kStartMs);
        EXPECT_FALSE(std::filesystem::exists(marker)) << "no installer ran";
    }
}

}  // namespace
