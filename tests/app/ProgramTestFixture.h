#pragma once
// The program started from a staged folder with the component stand-ins and
// driven from outside like a user would; shared by the program's end-to-end
// test files.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "StartupTestSupport.h"
#include "remote/server/ScreenServerLauncher.h"
#include "tests/tools/TestDriver.h"

namespace tamo::test {

namespace driver = tamo::driver;

constexpr DWORD kStartMs = 20000;
constexpr DWORD kExitMs = 20000;

inline bool WriteFileBytes(const std::wstring& path, const std::string& bytes)
{
    std::ofstream out(std::filesystem::path(path), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

class ProgramTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterFilterFixtures(); }
    // A program that had to be ended from outside leaves its screen-capture
    // module running.
    void TearDown() override
    {
        if (ScreenServerRuns())
            StopScreenServer(Narrow(FixturePath(L"deskfeed.mod")), 10000);
    }

    // Starts the staged program as its debugger, so its debug output can be read.
    std::unique_ptr<driver::Process> Start(
        const std::wstring& folder, const std::wstring& arguments = L"",
        std::vector<std::pair<std::wstring, std::wstring>> environment = {})
    {
        driver::LaunchOptions options;
        options.program = folder + L"TamoPresenter.exe";
        options.arguments = arguments;
        options.folder = folder;
        options.environment = std::move(environment);
        options.debugOutput = driver::DebugOutput::Capture;
        return driver::Process::Start(options);
    }

    static HWND MainDialog(const driver::Process& process, const std::wstring& title = L"TamoPresenter")
    {
        return driver::FindTopWindow(process.Id(), L"#32770", title, kStartMs);
    }

    static DWORD ExitCode(driver::Process& process)
    {
        DWORD code = 0xDEAD;
        EXPECT_TRUE(process.WaitForExit(kExitMs, code)) << "the program did not end";
        return code;
    }

    template <typename Condition>
    static bool Eventually(Condition condition, DWORD timeoutMs = 5000)
    {
        const ULONGLONG deadline = GetTickCount64() + timeoutMs;
        while (!condition()) {
            if (GetTickCount64() >= deadline)
                return false;
            Sleep(50);
        }
        return true;
    }

    static bool ScreenServerRuns()
    {
        HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, "WinVNC_Win32_Instance_Mutex");
        if (mutex)
            CloseHandle(mutex);
        return mutex != nullptr;
    }
};

}  // namespace tamo::test
