#include "vprinter/setup/PrinterInstaller.h"

#include <winspool.h>

#include <cwchar>
#include <vector>

#include "vprinter/setup/InstalledState.h"
#include "vprinter/setup/SetupResources.h"

namespace tamo::vprinter {

namespace {

const wchar_t* const kMonitorFiles[] = {L"spooltap.dll", L"corvelmon.dll", L"corvelui.dll"};
const wchar_t* const kDriverFiles[] = {L"PSCRIPT5.DLL", L"CORVEL.PPD", L"PS5UI.DLL", L"PSCRIPT.HLP",
                                       L"PSCRIPT.NTF"};

constexpr wchar_t kFallbackDriver[] = L"wineps.drv";

std::wstring LoadText(UINT id)
{
    const wchar_t* text = nullptr;
    const int chars = ::LoadStringW(::GetModuleHandleW(nullptr), id, reinterpret_cast<wchar_t*>(&text), 0);
    return chars > 0 ? std::wstring(text, static_cast<size_t>(chars)) : std::wstring();
}

std::wstring Numbered(const wchar_t* base, int number)
{
    return number == 0 ? std::wstring(base) : std::wstring(base) + L" " + std::to_wstring(number);
}

// Says on the debugger output which step failed and why: a silent run shows
// nothing else.
void LogFailure(const wchar_t* step, DWORD error)
{
    wchar_t line[160] = {};
    swprintf(line, 160, L"printersetup: %ls failed (error %lu)\n", step, static_cast<unsigned long>(error));
    ::OutputDebugStringW(line);
}

std::wstring SystemFolder()
{
    wchar_t folder[MAX_PATH + 1] = {};
    const UINT chars = ::GetSystemDirectoryW(folder, MAX_PATH + 1);
    return chars > 0 && chars <= MAX_PATH ? std::wstring(folder) : std::wstring();
}

bool MonitorInstalled()
{
    DWORD needed = 0;
    DWORD count = 0;
    ::EnumMonitorsW(nullptr, 1, nullptr, 0, &needed, &count);
    if (needed == 0)
        return false;
    std::vector<DWORD> buffer((needed + sizeof(DWORD) - 1) / sizeof(DWORD));
    if (!::EnumMonitorsW(nullptr, 1, reinterpret_cast<BYTE*>(buffer.data()), needed, &needed, &count))
        return false;
    const auto* monitors = reinterpret_cast<const MONITOR_INFO_1W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
        if (monitors[i].pName && _wcsicmp(monitors[i].pName, kMonitorName) == 0)
            return true;
    return false;
}

// Sets the TrueType option (download as soft font) in the printer's device
// mode; the printer is kept either way.
void SetTrueTypeDownload(HANDLE printer)
{
    DWORD needed = 0;
    ::GetPrinterW(printer, 2, nullptr, 0, &needed);
    if (needed == 0)
        return;
    std::vector<DWORD> buffer((needed + sizeof(DWORD) - 1) / sizeof(DWORD));
    if (!::GetPrinterW(printer, 2, reinterpret_cast<BYTE*>(buffer.data()), needed, &needed))
        return;
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
    if (!info->pDevMode)
        return;
    info->pDevMode->dmTTOption = DMTT_DOWNLOAD;
    info->pDevMode->dmFields |= DM_TTOPTION;
    ::SetPrinterW(printer, 2, reinterpret_cast<BYTE*>(info), 0);
}

bool PrinterExists(const std::wstring& name)
{
    HANDLE printer = nullptr;
    if (!::OpenPrinterW(const_cast<wchar_t*>(name.c_str()), &printer, nullptr))
        return false;
    ::ClosePrinter(printer);
    return true;
}

}  // namespace

bool SendMonitorCommand(const wchar_t* command, const std::wstring& portName, DWORD& status)
{
    std::wstring monitor = std::wstring(L",XcvMonitor ") + kMonitorName;
    PRINTER_DEFAULTSW access = {nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
    HANDLE xcv = nullptr;
    if (!::OpenPrinterW(monitor.data(), &xcv, &access))
        return false;
    DWORD outputNeeded = 0;
    status = 0;
    const BOOL sent = ::XcvDataW(
        xcv, command, reinterpret_cast<BYTE*>(const_cast<wchar_t*>(portName.c_str())),
        static_cast<DWORD>((portName.size() + 1) * sizeof(wchar_t)), nullptr, 0, &outputNeeded, &status);
    ::ClosePrinter(xcv);
    return sent != FALSE;
}

PrinterInstaller::PrinterInstaller(std::wstring sourceFolder, Messages messages)
    : m_sourceFolder(std::move(sourceFolder)), m_messages(messages)
{}

bool PrinterInstaller::Install()
{
    if (!InstallMonitor()) {
        ShowFailure(IDS_MONITOR_FAILED);
        return false;
    }
    if (!InstallDriver()) {
        ShowFailure(IDS_DRIVER_FAILED);
        return false;
    }
    if (!AddPort()) {
        ShowFailure(IDS_PORT_FAILED);
        return false;
    }
    if (!AddPrinter()) {
        DWORD status = 0;
        if (SendMonitorCommand(L"DeletePort", m_portName, status) && status == 0)
            ForgetInstalled(InstalledList::Ports, m_portName);
        ShowFailure(IDS_PRINTER_FAILED);
        return false;
    }
    // Listed where other programs look for the printer; removal goes by the
    // machine's own record.
    ::WriteProfileStringW(kPrinterSection, m_printerName.c_str(), L"");
    RecordInstalled(InstalledList::Printers, m_printerName);
    if (m_messages == Messages::Shown)
        ::MessageBoxW(nullptr, LoadText(IDS_INSTALLED).c_str(), L"Message", MB_OK | MB_ICONINFORMATION);
    return true;
}

void PrinterInstaller::Uninstall()
{
    for (const std::wstring& name : ReadInstalled(InstalledList::Printers)) {
        PRINTER_DEFAULTSW access = {nullptr, nullptr, PRINTER_ALL_ACCESS};
        HANDLE printer = nullptr;
        if (::OpenPrinterW(const_cast<wchar_t*>(name.c_str()), &printer, &access)) {
            ::DeletePrinter(printer);
            ::ClosePrinter(printer);
        }
        ::WriteProfileStringW(kPrinterSection, name.c_str(), nullptr);
        ForgetInstalled(InstalledList::Printers, name);
    }
    for (const std::wstring& name : ReadInstalled(InstalledList::Ports)) {
        DWORD status = 0;
        SendMonitorCommand(L"DeletePort", name, status);
        ForgetInstalled(InstalledList::Ports, name);
    }
    ::DeleteMonitorW(nullptr, nullptr, const_cast<wchar_t*>(kMonitorName));
    // The driver was added for these printers alone. Windows also removes
    // the driver files it copied; Wine's spooler takes no such flag, so the
    // plain removal follows when that fails.
    auto* driver = const_cast<wchar_t*>(kDriverName);
    if (!::DeletePrinterDriverExW(nullptr, nullptr, driver, DPD_DELETE_UNUSED_FILES, 3) &&
        !::DeletePrinterDriverW(nullptr, nullptr, driver) && ::GetLastError() != ERROR_UNKNOWN_PRINTER_DRIVER)
        LogFailure(L"removing the driver", ::GetLastError());
    ForgetEmptyState();
}

bool PrinterInstaller::InstallMonitor()
{
    if (MonitorInstalled())
        return true;
    const std::wstring system = SystemFolder();
    if (system.empty())
        return false;
    for (const wchar_t* file : kMonitorFiles) {
        const std::wstring from = m_sourceFolder + L"\\" + file;
        const std::wstring to = system + L"\\" + file;
        if (!::CopyFileW(from.c_str(), to.c_str(), FALSE)) {
            LogFailure(L"copying a monitor file", ::GetLastError());
            if (m_messages == Messages::Shown) {
                wchar_t text[MAX_PATH + 64] = {};
                swprintf(text, MAX_PATH + 64, LoadText(IDS_COPY_FAILED).c_str(), file);
                ::MessageBoxW(nullptr, text, L"Virtual Print Installer", MB_OK | MB_ICONERROR);
            }
            return false;
        }
    }
    MONITOR_INFO_2W monitor = {};
    monitor.pName = const_cast<wchar_t*>(kMonitorName);
    monitor.pEnvironment = nullptr;
    monitor.pDLLName = const_cast<wchar_t*>(kMonitorLibrary);
    if (::AddMonitorW(nullptr, 2, reinterpret_cast<BYTE*>(&monitor)))
        return true;
    LogFailure(L"adding the monitor", ::GetLastError());
    return false;
}

bool PrinterInstaller::InstallDriver()
{
    wchar_t folder[MAX_PATH + 1] = {};
    DWORD needed = 0;
    if (!::GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(folder), sizeof(folder),
                                      &needed)) {
        LogFailure(L"reading the driver folder", ::GetLastError());
        return false;
    }
    const std::wstring driverFolder = folder;
    for (const wchar_t* file : kDriverFiles)
        ::CopyFileW((m_sourceFolder + L"\\" + file).c_str(), (driverFolder + L"\\" + file).c_str(), FALSE);

    std::wstring dependent = std::wstring(L"PSCRIPT.NTF") + L'\0';
    DRIVER_INFO_3W driver = {};
    driver.cVersion = 3;
    driver.pName = const_cast<wchar_t*>(kDriverName);
    driver.pDataFile = const_cast<wchar_t*>(L"CORVEL.PPD");
    if (::GetFileAttributesW((m_sourceFolder + L"\\PSCRIPT5.DLL").c_str()) != INVALID_FILE_ATTRIBUTES) {
        driver.pDriverPath = const_cast<wchar_t*>(L"PSCRIPT5.DLL");
        driver.pConfigFile = const_cast<wchar_t*>(L"PS5UI.DLL");
        driver.pHelpFile = const_cast<wchar_t*>(L"PSCRIPT.HLP");
        driver.pDependentFiles = dependent.data();
    } else {
        // Without those files the machine's own PostScript driver (Wine's)
        // renders and configures, with our printer description.
        driver.pDriverPath = const_cast<wchar_t*>(kFallbackDriver);
        driver.pConfigFile = const_cast<wchar_t*>(kFallbackDriver);
    }
    const bool added = ::AddPrinterDriverW(nullptr, 3, reinterpret_cast<BYTE*>(&driver)) != FALSE;
    if (!added)
        LogFailure(L"adding the driver", ::GetLastError());
    // The spooler keeps copies of its own.
    for (const wchar_t* file : kDriverFiles)
        ::DeleteFileW((driverFolder + L"\\" + file).c_str());
    return added;
}

bool PrinterInstaller::AddPort()
{
    for (int number = 0; number <= kMaxNameNumber; ++number) {
        const std::wstring name = Numbered(kPortBaseName, number);
        DWORD status = 0;
        if (!SendMonitorCommand(L"AddPort", name, status)) {
            LogFailure(L"opening the monitor's port configuration", ::GetLastError());
            return false;
        }
        if (status == ERROR_ALREADY_EXISTS)
            continue;
        if (status != ERROR_SUCCESS) {
            LogFailure(L"adding the port", status);
            return false;
        }
        m_portName = name;
        // Recorded so that removal takes it away again.
        RecordInstalled(InstalledList::Ports, name);
        return true;
    }
    return false;
}

bool PrinterInstaller::AddPrinter()
{
    for (int number = 0; number <= kMaxNameNumber; ++number) {
        std::wstring name = Numbered(kPrinterBaseName, number);
        // Wine's spooler replaces a printer of the same name instead of
        // refusing it: look first.
        if (PrinterExists(name))
            continue;
        PRINTER_INFO_2W info = {};
        info.pPrinterName = name.data();
        info.pPortName = m_portName.data();
        info.pDriverName = const_cast<wchar_t*>(kDriverName);
        info.pComment = const_cast<wchar_t*>(L"Dunvrelco Corvel Virtual Printer");
        info.pLocation = const_cast<wchar_t*>(L"Inside your PC.");
        info.pPrintProcessor = const_cast<wchar_t*>(L"WinPrint");
        info.pDatatype = const_cast<wchar_t*>(L"RAW");
        HANDLE printer = ::AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info));
        if (!printer) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_PRINTER_ALREADY_EXISTS)
                continue;
            LogFailure(L"adding the printer", error);
            return false;
        }
        SetTrueTypeDownload(printer);
        ::ClosePrinter(printer);
        m_printerName = name;
        return true;
    }
    return false;
}

void PrinterInstaller::ShowFailure(UINT messageId) const
{
    if (m_messages == Messages::Shown)
        ::MessageBoxW(nullptr, LoadText(messageId).c_str(), L"Error!", MB_OK | MB_ICONERROR);
}

}  // namespace tamo::vprinter
