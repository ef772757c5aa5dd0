/*
 * Carries out the installer's spooler steps on the local machine through the Win32 print API. Most
 * methods make one call and turn its result into an error code with ResultOf; the enumerations
 * call twice, first for the size and then for the data. Structures returned by the spooler point
 * into the buffer they came in, so whatever outlives the call is copied into strings. The object
 * keeps no state, and each handle is opened and closed within a single method.
 */
#include "vprinter/setup/SystemSpooler.h"

#include <cwchar>
#include <vector>

#include "platform/print/DriverPackageApi.h"

namespace tamo::vprinter {

namespace {

// A driver's list of dependent files longer than this is not ours to copy.
constexpr size_t kMaxDependentFilesChars = 32768;

// The argument is the API call itself, evaluated just before the body runs, so GetLastError still
// holds that call's error.
DWORD ResultOf(BOOL succeeded)
{
    return succeeded ? ERROR_SUCCESS : ::GetLastError();
}

// A spooler enumeration's buffer, aligned for the structures in it.
std::vector<DWORD> EnumBuffer(DWORD bytes)
{
    // Rounds up to whole DWORDs and adds one: 10 bytes give 13 / 4 + 1 = 4 elements, or 16 bytes.
    return std::vector<DWORD>((bytes + sizeof(DWORD) - 1) / sizeof(DWORD) + 1);
}

// Copies a list of null-terminated names that ends with an empty name, keeping the null after each
// one. "a.dll", "b.dll" becomes 12 characters, and the string's own terminator then closes the
// list. A null list gives an empty string.
std::wstring MultiText(const wchar_t* list)
{
    std::wstring text;
    if (!list)
        return text;
    while (*list && text.size() < kMaxDependentFilesChars) {
        const size_t chars = wcsnlen(list, kMaxDependentFilesChars);
        text.append(list, chars);
        text.push_back(L'\0');
        list += chars + 1;
    }
    return text;
}

// Looks the function up at run time, since importing it would keep the program from starting where
// winspool.drv lacks it. GetModuleHandleW finds only a library already loaded and adds no
// reference, so nothing has to be freed.
print::InstallPrinterDriverFromPackageFn DriverStoreInstaller()
{
    const HMODULE winspool = ::GetModuleHandleW(L"winspool.drv");
    if (!winspool)
        return nullptr;
    return reinterpret_cast<print::InstallPrinterDriverFromPackageFn>(
        reinterpret_cast<void*>(::GetProcAddress(winspool, print::kInstallDriverFromPackageExport)));
}

// Sets the TrueType option (download as soft font) in the printer's device
// mode; the printer is kept either way.
void SetTrueTypeDownload(HANDLE printer)
{
    // The call without a buffer is expected to fail; it only reports the size needed.
    DWORD needed = 0;
    ::GetPrinterW(printer, 2, nullptr, 0, &needed);
    if (needed == 0)
        return;
    std::vector<DWORD> buffer = EnumBuffer(needed);
    if (!::GetPrinterW(printer, 2, reinterpret_cast<BYTE*>(buffer.data()), needed, &needed))
        return;
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
    if (!info->pDevMode)
        return;
    info->pDevMode->dmTTOption = DMTT_DOWNLOAD;
    // dmFields tells which members are valid; without this bit the new option would be ignored.
    info->pDevMode->dmFields |= DM_TTOPTION;
    ::SetPrinterW(printer, 2, reinterpret_cast<BYTE*>(info), 0);
}

}  // namespace

// Compares names without regard to case. A failed enumeration also gives false, so InstallMonitor
// then goes on to add the monitor.
bool SystemSpooler::MonitorInstalled(const wchar_t* name)
{
    DWORD needed = 0;
    DWORD count = 0;
    ::EnumMonitorsW(nullptr, 1, nullptr, 0, &needed, &count);
    if (needed == 0)
        return false;
    std::vector<DWORD> buffer = EnumBuffer(needed);
    if (!::EnumMonitorsW(nullptr, 1, reinterpret_cast<BYTE*>(buffer.data()), needed, &needed, &count))
        return false;
    const auto* monitors = reinterpret_cast<const MONITOR_INFO_1W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
        if (monitors[i].pName && _wcsicmp(monitors[i].pName, name) == 0)
            return true;
    return false;
}

std::wstring SystemSpooler::SystemFolder()
{
    wchar_t folder[MAX_PATH + 1] = {};
    const UINT chars = ::GetSystemDirectoryW(folder, MAX_PATH + 1);
    // On success the result is the length without the null, at most MAX_PATH here; a larger value
    // is the size a longer buffer would need.
    return chars > 0 && chars <= MAX_PATH ? std::wstring(folder) : std::wstring();
}

DWORD SystemSpooler::AddMonitor(const MONITOR_INFO_2W& monitor)
{
    // The API takes a non-const pointer, so it gets a copy. The copy is shallow: the texts are
    // still the caller's.
    MONITOR_INFO_2W copy = monitor;
    return ResultOf(::AddMonitorW(nullptr, 2, reinterpret_cast<BYTE*>(&copy)));
}

DWORD SystemSpooler::DeleteMonitor(const wchar_t* name)
{
    return ResultOf(::DeleteMonitorW(nullptr, nullptr, const_cast<wchar_t*>(name)));
}

DWORD SystemSpooler::DriverFolder(std::wstring& folder)
{
    wchar_t path[MAX_PATH + 1] = {};
    DWORD needed = 0;
    // The size is in bytes, not characters, hence sizeof.
    if (!::GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(path), sizeof(path),
                                      &needed))
        return ::GetLastError();
    folder = path;
    return ERROR_SUCCESS;
}

DWORD SystemSpooler::AddPrinterDriver(const DRIVER_INFO_3W& driver)
{
    DRIVER_INFO_3W copy = driver;
    return ResultOf(::AddPrinterDriverW(nullptr, 3, reinterpret_cast<BYTE*>(&copy)));
}

DWORD SystemSpooler::AddPrinterDriverEx(const DRIVER_INFO_3W& driver, DWORD copyFlags)
{
    DRIVER_INFO_3W copy = driver;
    return ResultOf(::AddPrinterDriverExW(nullptr, 3, reinterpret_cast<BYTE*>(&copy), copyFlags));
}

bool SystemSpooler::CanInstallFromDriverStore()
{
    return DriverStoreInstaller() != nullptr;
}

// Looks the function up again, so a call without asking CanInstallFromDriverStore first gets an
// error code instead of a crash.
HRESULT SystemSpooler::InstallFromDriverStore(const wchar_t* driverName)
{
    const print::InstallPrinterDriverFromPackageFn install = DriverStoreInstaller();
    if (!install)
        return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    // The nulls mean this machine, no INF path (the package comes from the driver store) and the
    // default environment.
    return install(nullptr, nullptr, driverName, nullptr, 0);
}

// Fills files only when it returns ERROR_SUCCESS; an unlisted driver gives
// ERROR_UNKNOWN_PRINTER_DRIVER.
DWORD SystemSpooler::FindDriver(const wchar_t* driverName, DriverFiles& files)
{
    DWORD needed = 0;
    DWORD count = 0;
    ::EnumPrinterDriversW(nullptr, nullptr, 3, nullptr, 0, &needed, &count);
    if (needed == 0)
        return ERROR_UNKNOWN_PRINTER_DRIVER;
    std::vector<DWORD> buffer = EnumBuffer(needed);
    if (!::EnumPrinterDriversW(nullptr, nullptr, 3, reinterpret_cast<BYTE*>(buffer.data()), needed, &needed,
                               &count))
        return ::GetLastError();
    const auto* drivers = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i) {
        const DRIVER_INFO_3W& driver = drivers[i];
        // An entry without a driver path is passed over, as no driver could be built from it.
        if (!driver.pName || _wcsicmp(driver.pName, driverName) != 0 || !driver.pDriverPath)
            continue;
        files.driverPath = driver.pDriverPath;
        // A missing optional file becomes an empty string, which the installer turns back into
        // null.
        files.configFile = driver.pConfigFile ? driver.pConfigFile : L"";
        files.helpFile = driver.pHelpFile ? driver.pHelpFile : L"";
        files.dependentFiles = MultiText(driver.pDependentFiles);
        return ERROR_SUCCESS;
    }
    return ERROR_UNKNOWN_PRINTER_DRIVER;
}

DWORD SystemSpooler::DeletePrinterDriverEx(const wchar_t* driverName, DWORD deleteFlags, DWORD version)
{
    return ResultOf(
        ::DeletePrinterDriverExW(nullptr, nullptr, const_cast<wchar_t*>(driverName), deleteFlags, version));
}

DWORD SystemSpooler::DeletePrinterDriver(const wchar_t* driverName)
{
    return ResultOf(::DeletePrinterDriverW(nullptr, nullptr, const_cast<wchar_t*>(driverName)));
}

// False means the monitor could not be opened or the call failed; after true, status still has to
// be checked for the monitor's own answer.
bool SystemSpooler::SendMonitorCommand(const wchar_t* monitorName, const wchar_t* command,
                                       const std::wstring& portName, DWORD& status)
{
    // A name such as ",XcvMonitor Virtual Monitor" opens the monitor's configuration channel
    // instead of a printer, so the monitor must already be installed.
    std::wstring monitor = std::wstring(L",XcvMonitor ") + monitorName;
    // Changing ports requires administrative access to the spooler.
    PRINTER_DEFAULTSW access = {nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
    HANDLE xcv = nullptr;
    if (!::OpenPrinterW(monitor.data(), &xcv, &access))
        return false;
    DWORD outputNeeded = 0;
    status = 0;
    // The length is in bytes and includes the null: "VirtualPort" has 11 characters and is sent as
    // 24 bytes.
    const BOOL sent = ::XcvDataW(
        xcv, command, reinterpret_cast<BYTE*>(const_cast<wchar_t*>(portName.c_str())),
        static_cast<DWORD>((portName.size() + 1) * sizeof(wchar_t)), nullptr, 0, &outputNeeded, &status);
    ::ClosePrinter(xcv);
    return sent != FALSE;
}

// Tests by opening with default access. Any failure to open counts as absent, so AddPrinter must
// still expect the name to be refused.
bool SystemSpooler::PrinterExists(const std::wstring& name)
{
    HANDLE printer = nullptr;
    if (!::OpenPrinterW(const_cast<wchar_t*>(name.c_str()), &printer, nullptr))
        return false;
    ::ClosePrinter(printer);
    return true;
}

DWORD SystemSpooler::AddPrinter(const PRINTER_INFO_2W& printer)
{
    PRINTER_INFO_2W copy = printer;
    HANDLE added = ::AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&copy));
    if (!added)
        return ::GetLastError();
    // Uses the handle AddPrinterW returned, so the printer need not be opened again. A failure
    // here does not change the result.
    SetTrueTypeDownload(added);
    ::ClosePrinter(added);
    return ERROR_SUCCESS;
}

DWORD SystemSpooler::DeletePrinter(const std::wstring& name)
{
    // The default access would not be enough to delete the printer.
    PRINTER_DEFAULTSW access = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    if (!::OpenPrinterW(const_cast<wchar_t*>(name.c_str()), &printer, &access))
        return ::GetLastError();
    // Taken before ClosePrinter, which could overwrite the last error.
    const DWORD result = ResultOf(::DeletePrinter(printer));
    ::ClosePrinter(printer);
    return result;
}

}  // namespace tamo::vprinter
