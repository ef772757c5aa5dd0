// printersetup.exe run as the server runs it, from a folder of its own: with
// the files it installs beside it (a real installation through Wine's
// spooler and our port monitor) and without them; exit codes, no window when
// silent, numbering of further printers and ports, removal, and a run that cannot
// take the installers' lock from another process.
#include <windows.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "vprinter/setup/InstalledState.h"
#include "vprinter/setup/PrinterInstaller.h"

namespace tamo::vprinter {
namespace {

namespace fs = std::filesystem;

// Works on its own copy of the path, so a forward-slash path handed in by the build, such as
// a/b/c.exe, comes back as a\b\c.exe and the caller's string stays as it was.
std::wstring Native(std::wstring path)
{
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

// Carried through EnumWindows as its LPARAM: the caller sets processId, the callback sets found.
struct WindowSearch {
    DWORD processId;
    bool found;
};

// Returning FALSE ends the enumeration at the first hit. EnumWindows then returns FALSE as well,
// so the caller reads search.found and not that result.
BOOL CALLBACK FindVisibleWindow(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<WindowSearch*>(context);
    // A window destroyed since it was listed leaves this at 0, which is not the id of the process
    // looked for.
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner == search->processId && ::IsWindowVisible(window)) {
        search->found = true;
        return FALSE;
    }
    return TRUE;
}

struct SetupRun {
    // STILL_ACTIVE is 259, so a run that never started cannot be taken for one of the codes 0 and
    // 1 that the tests expect.
    DWORD exitCode = STILL_ACTIVE;
    bool showedWindow = false;
};

// A folder holding the installer, and with `withFiles` what it installs, as
// the server unpacks them.
class StagedInstaller {
public:
    explicit StagedInstaller(bool withFiles)
    {
        wchar_t temp[MAX_PATH + 1] = {};
        ::GetTempPathW(MAX_PATH + 1, temp);
        // The process id keeps apart two test programs running at once. The serial keeps apart the
        // folders within one, since a test may hold m_full and a second installer at the same
        // time.
        static int serial = 0;
        m_folder = fs::path(temp) / (L"tamo_setup_" + std::to_wstring(::GetCurrentProcessId()) + L"_" +
                                     std::to_wstring(++serial));
        fs::create_directories(m_folder);
        // The DLLs are taken from the folder the installer was built into; the PPD has a path of
        // its own. A missing source makes copy_file throw, which fails the test before anything
        // runs.
        const fs::path built = fs::path(Native(L"" TAMO_PRINTERSETUP_EXE)).parent_path();
        Stage(built / L"printersetup.exe");
        if (withFiles) {
            for (const wchar_t* file : {L"spooltap.dll", L"corvelmon.dll", L"corvelui.dll"})
                Stage(built / file);
            Stage(fs::path(Native(L"" TAMO_CORVEL_PPD)));
        }
    }
    ~StagedInstaller()
    {
        // The overload with an error code does not throw on a failed removal, as a destructor must
        // not. A file still in use then simply stays in the temp folder.
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    // Runs the installer to its end (bounded), watching for any window it shows.
    SetupRun Run(const std::wstring& arguments) const
    {
        SetupRun run;
        // The quotes keep a temp path with spaces together as one argument. The string must be a
        // writable local, because CreateProcessW may modify the command line it is given.
        std::wstring command = L"\"" + (m_folder / L"printersetup.exe").wstring() + L"\" " + arguments;
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process = {};
        if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                              &process)) {
            ADD_FAILURE() << "printersetup did not start";
            return run;
        }
        const ULONGLONG start = ::GetTickCount64();
        // The 20 ms wait is also the polling interval: each timeout scans the top-level windows
        // once, and the loop ends as soon as the process does.
        while (::WaitForSingleObject(process.hProcess, 20) == WAIT_TIMEOUT) {
            WindowSearch search{process.dwProcessId, false};
            ::EnumWindows(FindVisibleWindow, reinterpret_cast<LPARAM>(&search));
            // Once a window was seen the flag stays set, even if it has closed by the next scan.
            run.showedWindow = run.showedWindow || search.found;
            // After 30 seconds the process is ended with 99, a code no test expects. The wait that
            // follows lets the termination complete, so that GetExitCodeProcess reads 99 and not
            // STILL_ACTIVE.
            if (::GetTickCount64() - start > 30000) {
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

private:
    void Stage(const fs::path& file) { fs::copy_file(file, m_folder / file.filename()); }

    fs::path m_folder;
};

using NameAndPort = std::pair<std::wstring, std::wstring>;

// The machine's printers of our driver, with their ports.
std::vector<NameAndPort> VirtualPrinters()
{
    std::vector<NameAndPort> printers;
    DWORD needed = 0;
    // The first call has no buffer and serves only to learn the size in needed.
    DWORD count = 0;
    ::EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count);
    // Rounds up to whole DWORDs and is never empty: 10 bytes give 10 / 4 + 1 = 3 elements, and 0
    // bytes still give one, so data() can be passed on.
    std::vector<DWORD> buffer(needed / sizeof(DWORD) + 1);
    if (!::EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, reinterpret_cast<BYTE*>(buffer.data()),
                         static_cast<DWORD>(buffer.size() * sizeof(DWORD)), &needed, &count))
        return printers;
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    // The strings of each entry point into buffer, so the names are copied into the pairs before
    // it goes away.
    for (DWORD i = 0; i < count; ++i)
        if (info[i].pDriverName && std::wstring(info[i].pDriverName) == kDriverName)
            printers.emplace_back(info[i].pPrinterName, info[i].pPortName ? info[i].pPortName : L"");
    return printers;
}

// The ports the spooler lists for our monitor.
std::vector<std::wstring> VirtualPorts()
{
    std::vector<std::wstring> ports;
    DWORD needed = 0;
    DWORD count = 0;
    ::EnumPortsW(nullptr, 2, nullptr, 0, &needed, &count);
    std::vector<DWORD> buffer(needed / sizeof(DWORD) + 1);
    // When the spooler refuses the second call, the caller gets an empty list.
    if (!::EnumPortsW(nullptr, 2, reinterpret_cast<BYTE*>(buffer.data()),
                      static_cast<DWORD>(buffer.size() * sizeof(DWORD)), &needed, &count))
        return ports;
    const auto* info = reinterpret_cast<const PORT_INFO_2W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
        if (info[i].pMonitorName && std::wstring(info[i].pMonitorName) == kMonitorName)
            ports.emplace_back(info[i].pPortName);
    return ports;
}

// A listed printer has an entry with an empty value, as the removal test writes one. Reading it
// copies 0 characters, while a missing entry yields the default "gone" and a length of 4. Length 0
// therefore means present.
bool ListedInWinIni(const wchar_t* printer)
{
    wchar_t value[16] = {};
    return ::GetProfileStringW(kPrinterSection, printer, L"gone", value, 16) == 0;
}

// Whether our printer driver is on the machine.
bool DriverInstalled()
{
    DWORD needed = 0;
    DWORD count = 0;
    ::EnumPrinterDriversW(nullptr, nullptr, 1, nullptr, 0, &needed, &count);
    std::vector<DWORD> buffer(needed / sizeof(DWORD) + 1);
    if (!::EnumPrinterDriversW(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(buffer.data()),
                               static_cast<DWORD>(buffer.size() * sizeof(DWORD)), &needed, &count))
        return false;
    const auto* info = reinterpret_cast<const DRIVER_INFO_1W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
        if (info[i].pName && std::wstring(info[i].pName) == kDriverName)
            return true;
    return false;
}

// Any failure to open the key for reading counts as absent, not just a missing key.
bool MachineKeyExists(const wchar_t* path)
{
    HKEY key = nullptr;
    const LSTATUS status = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key);
    if (key)
        ::RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

// m_full is constructed before SetUp and destroyed after TearDown, so both removals can run from
// its folder. A failed removal in SetUp is fatal and skips the test body, since its expectations
// need a clean start.
class PrinterSetup : public testing::Test {
protected:
    // Every test starts and ends on a machine without the virtual printer.
    void SetUp() override { ASSERT_EQ(m_full.Run(L"/uninstall /silent").exitCode, 0u); }
    void TearDown() override { EXPECT_EQ(m_full.Run(L"/uninstall /silent").exitCode, 0u); }

    StagedInstaller m_full{true};
};

// Removing when nothing is installed is a success, hence 0 for the first two cases. A bare /silent
// is expected to end like /install /silent, with 1. No case may show a window, not even /uninstall
// without /silent.
TEST_F(PrinterSetup, ExitCodesAndSilenceWithoutThePortMonitor)
{
    const StagedInstaller bare(false);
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
        // Names the failing case in the output; the arguments are plain ASCII, so copying them
        // character by character into a narrow string loses nothing.
        SCOPED_TRACE(std::string(c.arguments, c.arguments + wcslen(c.arguments)));
        const SetupRun run = bare.Run(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_FALSE(run.showedWindow);
    }
    EXPECT_TRUE(ReadInstalled(InstalledList::Printers).empty()) << "a failed installation records nothing";
    wchar_t listed[256] = {};
    // With a null key name GetProfileStringW returns the names of all entries in the section, so a
    // length of 0 means that no printer is listed there.
    EXPECT_EQ(::GetProfileStringW(kPrinterSection, nullptr, L"", listed, 256), 0u);
}

TEST_F(PrinterSetup, ALockHeldByAnotherProcessEndsTheRunWithAFailureNotAWaitWithoutEnd)
{
    // Playing another process that took the installers' lock and keeps it.
    HANDLE held = ::CreateMutexW(nullptr, TRUE, L"CorvelPrinterInstallerMutex");
    ASSERT_NE(held, nullptr);
    // Run would end a hanging installer with 99 and a failure of its own, so the 1 expected below
    // also shows that the installer gave up its wait by itself.
    const SetupRun run = m_full.Run(L"/install /silent");
    ::ReleaseMutex(held);
    ::CloseHandle(held);
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_FALSE(run.showedWindow);
    // All files were in place for this run, so it is the lock, not a missing file, that accounts
    // for the failure.
    EXPECT_TRUE(VirtualPrinters().empty());
    EXPECT_TRUE(ReadInstalled(InstalledList::Printers).empty());
}

TEST_F(PrinterSetup, RemovalForgetsEveryRecordedPrinterAndPort)
{
    // Only the records and the win.ini entry are made here, with no printer or port behind them.
    // Removal has to succeed and clear them all the same.
    ASSERT_TRUE(RecordInstalled(InstalledList::Printers, L"Dunvrelco Virtual Printer 7"));
    ASSERT_TRUE(RecordInstalled(InstalledList::Ports, L"VirtualPort 7"));
    ::WriteProfileStringW(kPrinterSection, L"Dunvrelco Virtual Printer 7", L"");

    EXPECT_EQ(m_full.Run(L"/uninstall").exitCode, 0u);
    EXPECT_TRUE(ReadInstalled(InstalledList::Printers).empty());
    EXPECT_TRUE(ReadInstalled(InstalledList::Ports).empty());
    EXPECT_FALSE(ListedInWinIni(L"Dunvrelco Virtual Printer 7"));
    EXPECT_FALSE(MachineKeyExists(kVendorKey)) << "removal leaves no key of ours";
}

// The first printer has the plain base name and the port VirtualPort; the second run adds " 1" to
// both. The second round expects the same names again, so removal must also free the numbers.
TEST_F(PrinterSetup, InstallsNumberedPrintersOnTheirOwnPortsAndRemovesThemAll)
{
    const std::wstring first = kPrinterBaseName;
    const std::wstring second = first + L" 1";
    for (int round = 0; round < 2; ++round) {
        // The second round runs after a removal, with our monitor still
        // loaded in this process (the spooler keeps it once listed).
        SCOPED_TRACE(round);
        SetupRun run = m_full.Run(L"/install /silent");
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_FALSE(run.showedWindow);
        // Comparing the whole list also catches a printer too many.
        EXPECT_EQ(VirtualPrinters(), (std::vector<NameAndPort>{{first, L"VirtualPort"}}));
        EXPECT_EQ(VirtualPorts(), (std::vector<std::wstring>{L"VirtualPort"}));
        EXPECT_TRUE(ListedInWinIni(first.c_str()));
        EXPECT_TRUE(DriverInstalled());

        run = m_full.Run(L"/install /silent");
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_FALSE(run.showedWindow);
        std::vector<NameAndPort> printers = VirtualPrinters();
        // The order of enumeration is not relied on. Sorted, the plain name comes before the one
        // ending in " 1", because a prefix compares as less.
        std::sort(printers.begin(), printers.end());
        EXPECT_EQ(printers, (std::vector<NameAndPort>{{first, L"VirtualPort"}, {second, L"VirtualPort 1"}}));
        EXPECT_TRUE(ListedInWinIni(second.c_str()));

        // A single removal has to take away both printers, their ports, the win.ini entries, the
        // driver and the registry keys.
        run = m_full.Run(L"/uninstall");
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_FALSE(run.showedWindow);
        EXPECT_TRUE(VirtualPrinters().empty());
        EXPECT_TRUE(VirtualPorts().empty());
        EXPECT_FALSE(ListedInWinIni(first.c_str()));
        EXPECT_FALSE(ListedInWinIni(second.c_str()));
        EXPECT_FALSE(DriverInstalled()) << "the driver goes with its printers";
        EXPECT_FALSE(MachineKeyExists(kInstalledStateKey));
        EXPECT_FALSE(MachineKeyExists(kVendorKey));
    }
}

}  // namespace
}  // namespace tamo::vprinter
