// The program's start with an update server in its settings: the check runs
// once the main dialog shows, and an installer that is started ends the
// program with 0.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "ProgramTestFixture.h"
#include "StartupTestSupport.h"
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

TEST_F(ProgramTest, AcceptedUpdateStartsTheInstallerAfterTheWindowShowsAndEndsWithZero)
{
    ASSERT_FALSE(Server().empty()) << "TAMO_UPDATE_SERVER is not set: run through run-update-tests.sh";
    const std::wstring folder = FreshFolder(L"e2e-update");
    StageProgram(folder);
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
    WriteUpdateSettings(folder, Server() + L"/newer/");
    auto program = Start(folder);
    ASSERT_TRUE(program);

    HWND question = WindowWithControl(program->Id(), {IDNO}, kStartMs);
    ASSERT_TRUE(question);
    driver::PostCommand(question, IDNO);
    HWND dialog = MainDialog(*program);
    ASSERT_TRUE(dialog);
    Sleep(500);
    EXPECT_TRUE(IsWindow(dialog)) << "the program goes on";
    driver::PostKey(dialog, VK_ESCAPE);
    EXPECT_EQ(ExitCode(*program), 2u);
}

}  // namespace
