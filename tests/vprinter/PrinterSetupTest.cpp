// printersetup.exe run as the server runs it, on a machine without the port
// monitor: exit codes, no window when silent, and removal of what it recorded.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "vprinter/setup/InstalledState.h"
#include "vprinter/setup/PrinterInstaller.h"

namespace tamo::vprinter {
namespace {

std::wstring Native(std::wstring path)
{
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

struct WindowSearch {
    DWORD processId;
    bool found;
};

BOOL CALLBACK FindVisibleWindow(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<WindowSearch*>(context);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner == search->processId && ::IsWindowVisible(window)) {
        search->found = true;
        return FALSE;
    }
    return TRUE;
}

struct SetupRun {
    DWORD exitCode = STILL_ACTIVE;
    bool showedWindow = false;
};

// Runs the installer to its end (bounded), watching for any window it shows.
SetupRun RunSetup(const std::wstring& arguments)
{
    SetupRun run;
    std::wstring command = L"\"" + Native(L"" TAMO_PRINTERSETUP_EXE) + L"\" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process)) {
        ADD_FAILURE() << "printersetup did not start";
        return run;
    }
    const ULONGLONG start = ::GetTickCount64();
    while (::WaitForSingleObject(process.hProcess, 20) == WAIT_TIMEOUT) {
        WindowSearch search{process.dwProcessId, false};
        ::EnumWindows(FindVisibleWindow, reinterpret_cast<LPARAM>(&search));
        run.showedWindow = run.showedWindow || search.found;
        if (::GetTickCount64() - start > 20000) {
            ::TerminateProcess(process.hProcess, 99);
            ::WaitForSingleObject(process.hProcess, 5000);
            ADD_FAILURE() << "printersetup did not end";
            break;
        }
    }
    ::GetExitCodeProcess(process.hProcess, &run.exitCode);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return run;
}

TEST(PrinterSetup, ExitCodesAndSilenceWithoutThePortMonitor)
{
    struct Case {
        const wchar_t* arguments;
        DWORD exitCode;
    };
    // The monitor's files are not beside the installer here, so installing
    // fails at its first step.
    const Case cases[] = {
        {L"/uninstall", 0},
        {L"/uninstall /silent", 0},
        {L"/install /silent", 1},
        {L"/silent", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.arguments, c.arguments + wcslen(c.arguments)));
        const SetupRun run = RunSetup(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_FALSE(run.showedWindow);
    }
    EXPECT_TRUE(ReadInstalled(InstalledList::Printers).empty()) << "a failed installation records nothing";
    wchar_t listed[256] = {};
    EXPECT_EQ(::GetProfileStringW(kPrinterSection, nullptr, L"", listed, 256), 0u);
}

TEST(PrinterSetup, RemovalForgetsEveryRecordedPrinterAndPort)
{
    ASSERT_TRUE(RecordInstalled(InstalledList::Printers, L"Dunvrelco Virtual Printer 7"));
    ASSERT_TRUE(RecordInstalled(InstalledList::Ports, L"VirtualPort 7"));
    ::WriteProfileStringW(kPrinterSection, L"Dunvrelco Virtual Printer 7", L"");

    const SetupRun run = RunSetup(L"/uninstall");
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(ReadInstalled(InstalledList::Printers).empty());
    EXPECT_TRUE(ReadInstalled(InstalledList::Ports).empty());
    wchar_t value[16] = {};
    EXPECT_EQ(::GetProfileStringW(kPrinterSection, L"Dunvrelco Virtual Printer 7", L"gone", value, 16), 4u);
}

}  // namespace
}  // namespace tamo::vprinter
