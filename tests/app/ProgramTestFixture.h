#pragma once
// The program started from a staged folder with the component stand-ins and
// driven from outside like a user would; shared by the program's end-to-end
// test files.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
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

// The text of a message box.
constexpr int kMessageBoxText = 0xFFFF;

inline std::string ReadFileBytes(const std::wstring& path)
{
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct WindowSearch {
    DWORD processId;
    int controlId;
    HWND window;
};

inline BOOL CALLBACK WindowSearchProc(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<WindowSearch*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->processId && IsWindowVisible(window) && GetDlgItem(window, search->controlId)) {
        search->window = window;
        return FALSE;
    }
    return TRUE;
}

// A visible top-level window of the process with one of the controls.
inline HWND WindowWithControl(DWORD processId, std::initializer_list<int> controlIds, DWORD timeoutMs)
{
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    do {
        for (int id : controlIds) {
            WindowSearch search{processId, id, nullptr};
            EnumWindows(WindowSearchProc, reinterpret_cast<LPARAM>(&search));
            if (search.window)
                return search.window;
        }
        Sleep(50);
    } while (GetTickCount64() < deadline);
    return nullptr;
}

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

    // The last "Page n of m" line of the program's debug output once it has
    // written `count` of them.
    static std::string PageReport(const driver::Process& process, size_t count)
    {
        std::string last;
        Eventually([&] {
            size_t seen = 0;
            for (const std::string& line : process.DebugLines()) {
                if (line.rfind("Page ", 0) == 0) {
                    ++seen;
                    last = line;
                }
            }
            return seen >= count;
        });
        while (!last.empty() && (last.back() == '\n' || last.back() == '\r'))
            last.pop_back();
        return last;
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
