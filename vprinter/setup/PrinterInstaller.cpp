/*
 * Runs the installation as a chain whose last step leans on the others: the port command goes to
 * the monitor, and the printer names both the port and the driver. Install stops at the first step
 * that fails, which Fail stores and shows; of the earlier steps it takes back only the port, when
 * no printer could be added to it. Port and printer names go into the installed-state record, and
 * Uninstall works from that record instead of the members, so it can run in a later process.
 * Spooler work passes through ISpooler, while files, message boxes and win.ini are reached
 * directly.
 */
#include "vprinter/setup/PrinterInstaller.h"

#include <cwchar>

#include "vprinter/setup/InstalledState.h"
#include "vprinter/setup/SetupResources.h"

namespace tamo::vprinter {

namespace {

// All three are copied to the system folder, but only corvelmon.dll is named to the spooler as the
// monitor's library.
const wchar_t* const kMonitorFiles[] = {L"spooltap.dll", L"corvelmon.dll", L"corvelui.dll"};
// Serves both for copying into the driver folder and for clearing it afterwards, so a file added
// here is cleaned up too.
const wchar_t* const kDriverFiles[] = {L"PSCRIPT5.DLL", kDataFile, L"PS5UI.DLL", L"PSCRIPT.HLP",
                                       L"PSCRIPT.NTF"};

// With a buffer size of 0, LoadStringW stores a pointer to the resource itself instead of copying.
// That text need not end in a null, so the returned length sets the string's end; a missing id
// gives an empty string.
std::wstring LoadText(UINT id)
{
    const wchar_t* text = nullptr;
    const int chars = ::LoadStringW(::GetModuleHandleW(nullptr), id, reinterpret_cast<wchar_t*>(&text), 0);
    return chars > 0 ? std::wstring(text, static_cast<size_t>(chars)) : std::wstring();
}

// Number 0 is the plain name: "VirtualPort", then "VirtualPort 1", "VirtualPort 2" and so on.
std::wstring Numbered(const wchar_t* base, int number)
{
    return number == 0 ? std::wstring(base) : std::wstring(base) + L" " + std::to_wstring(number);
}

// Says on the debugger output which step failed and why: a silent run shows
// nothing else.
void LogFailure(const wchar_t* step, DWORD error)
{
    wchar_t line[200] = {};
    swprintf(line, 200, L"printersetup: %ls failed (error %lu)\n", step, static_cast<unsigned long>(error));
    ::OutputDebugStringW(line);
}

// The spooler's structures take non-const pointers even for input; the text must not be written
// through the result.
wchar_t* Text(const wchar_t* text)
{
    return const_cast<wchar_t*>(text);
}

// An empty string becomes null, which is how the structures mark an optional file as absent. The
// pointer lasts only as long as the string is alive and unchanged.
wchar_t* Text(std::wstring& text)
{
    return text.empty() ? nullptr : text.data();
}

}  // namespace

PrinterInstaller::PrinterInstaller(std::wstring sourceFolder, Messages messages, ISpooler& spooler)
    : m_sourceFolder(std::move(sourceFolder)), m_messages(messages), m_spooler(spooler)
{}

// Returns false so that Install can report and leave in one statement. The id is kept in silent
// runs too, where no box appears.
bool PrinterInstaller::Fail(UINT messageId)
{
    m_failureMessage = messageId;
    ShowFailure(messageId);
    return false;
}

bool PrinterInstaller::Install()
{
    // Cleared first so that a repeated call does not report an earlier run's failure.
    m_failureMessage = 0;
    if (!InstallMonitor())
        return Fail(IDS_MONITOR_FAILED);
    if (!InstallDriver())
        return Fail(IDS_DRIVER_FAILED);
    if (!AddPort())
        return Fail(IDS_PORT_FAILED);
    if (!AddPrinter()) {
        // The port exists and is recorded by now, but has no printer. The record is dropped only
        // when the command got through and the monitor answered 0; otherwise it stays, so a later
        // Uninstall tries again.
        DWORD status = 0;
        if (m_spooler.SendMonitorCommand(kMonitorName, L"DeletePort", m_portName, status) && status == 0)
            ForgetInstalled(InstalledList::Ports, m_portName);
        return Fail(IDS_PRINTER_FAILED);
    }
    // Listed where other programs look for the printer; removal goes by the
    // machine's own record.
    ::WriteProfileStringW(kPrinterSection, m_printerName.c_str(), L"");
    RecordInstalled(InstalledList::Printers, m_printerName);
    if (m_messages == Messages::Shown)
        ::MessageBoxW(nullptr, LoadText(IDS_INSTALLED).c_str(), L"Message", MB_OK | MB_ICONINFORMATION);
    return true;
}

// Goes in the reverse order of use: the spooler refuses to delete a port, monitor or driver that
// is still in use, so the printers go first.
void PrinterInstaller::Uninstall()
{
    // ReadInstalled returns a list of its own, so forgetting names inside the loop does not
    // disturb the iteration.
    for (const std::wstring& name : ReadInstalled(InstalledList::Printers)) {
        m_spooler.DeletePrinter(name);
        ::WriteProfileStringW(kPrinterSection, name.c_str(), nullptr);
        ForgetInstalled(InstalledList::Printers, name);
    }
    for (const std::wstring& name : ReadInstalled(InstalledList::Ports)) {
        DWORD status = 0;
        m_spooler.SendMonitorCommand(kMonitorName, L"DeletePort", name, status);
        ForgetInstalled(InstalledList::Ports, name);
    }
    m_spooler.DeleteMonitor(kMonitorName);
    // Our driver was added for these printers alone; the PostScript driver
    // it is made of stays, and so does a driver-store package, which is the
    // system's. Windows also removes the files it copied for our driver that
    // nothing else uses; Wine's spooler takes no such flag, so the plain
    // removal follows when that fails.
    if (m_spooler.DeletePrinterDriverEx(kDriverName, DPD_DELETE_UNUSED_FILES, kDriverVersion) !=
        ERROR_SUCCESS) {
        const DWORD error = m_spooler.DeletePrinterDriver(kDriverName);
        // An unknown driver means there is nothing left to remove, as after a second uninstall, so
        // it is not logged.
        if (error != ERROR_SUCCESS && error != ERROR_UNKNOWN_PRINTER_DRIVER)
            LogFailure(L"removing the driver", error);
    }
    // Comes last because the keys can go only once the loops above have emptied the lists.
    ForgetEmptyState();
}

// A monitor already registered counts as success, and its files are then left as they are.
// Otherwise the files must be in the system folder before AddMonitor, because the spooler loads
// the library from there.
bool PrinterInstaller::InstallMonitor()
{
    if (m_spooler.MonitorInstalled(kMonitorName))
        return true;
    const std::wstring system = m_spooler.SystemFolder();
    if (system.empty())
        return false;
    for (const wchar_t* file : kMonitorFiles) {
        const std::wstring from = m_sourceFolder + L"\\" + file;
        const std::wstring to = system + L"\\" + file;
        // FALSE lets the copy overwrite a file left from before. The first failure ends the step;
        // files already copied stay.
        if (!::CopyFileW(from.c_str(), to.c_str(), FALSE)) {
            LogFailure(L"copying a monitor file", ::GetLastError());
            if (m_messages == Messages::Shown) {
                wchar_t text[MAX_PATH + 64] = {};
                // The loaded text is the format string, and the file name fills its placeholder.
                swprintf(text, MAX_PATH + 64, LoadText(IDS_COPY_FAILED).c_str(), file);
                ::MessageBoxW(nullptr, text, L"Virtual Print Installer", MB_OK | MB_ICONERROR);
            }
            return false;
        }
    }
    MONITOR_INFO_2W monitor = {};
    monitor.pName = Text(kMonitorName);
    // Null stands for the environment of the calling program.
    monitor.pEnvironment = nullptr;
    monitor.pDLLName = Text(kMonitorLibrary);
    const DWORD error = m_spooler.AddMonitor(monitor);
    if (error != ERROR_SUCCESS)
        LogFailure(L"adding the monitor", error);
    return error == ERROR_SUCCESS;
}

// Puts the files where the spooler expects them, picks one of three ways to register the driver,
// then clears the folder again. Copy results are not checked because a package may carry only the
// printer description; a file that was really needed shows up as a failure of the registration.
bool PrinterInstaller::InstallDriver()
{
    std::wstring driverFolder;
    const DWORD error = m_spooler.DriverFolder(driverFolder);
    if (error != ERROR_SUCCESS) {
        LogFailure(L"reading the driver folder", error);
        return false;
    }
    for (const wchar_t* file : kDriverFiles)
        ::CopyFileW((m_sourceFolder + L"\\" + file).c_str(), (driverFolder + L"\\" + file).c_str(), FALSE);

    bool added = false;
    // The driver library beside the installer decides: with it the shipped files are used, without
    // it the system's own driver is.
    if (::GetFileAttributesW((m_sourceFolder + L"\\PSCRIPT5.DLL").c_str()) != INVALID_FILE_ATTRIBUTES)
        added = AddShippedDriver();
    else if (m_spooler.CanInstallFromDriverStore())
        // A spooler that has a driver store but not the class driver may
        // still have Wine's driver.
        added = AddDriverFromStore(driverFolder) || AddWineDriver();
    else
        added = AddWineDriver();

    // The spooler keeps copies of its own.
    for (const wchar_t* file : kDriverFiles)
        ::DeleteFileW((driverFolder + L"\\" + file).c_str());
    return added;
}

bool PrinterInstaller::AddShippedDriver()
{
    // The list of dependent files ends with two nulls: one is appended here, the other is the
    // string's own terminator.
    std::wstring dependent = std::wstring(L"PSCRIPT.NTF") + L'\0';
    DRIVER_INFO_3W driver = {};
    driver.cVersion = kDriverVersion;
    driver.pName = Text(kDriverName);
    driver.pDataFile = Text(kDataFile);
    driver.pDriverPath = Text(L"PSCRIPT5.DLL");
    driver.pConfigFile = Text(L"PS5UI.DLL");
    driver.pHelpFile = Text(L"PSCRIPT.HLP");
    // The spooler reads this during the call below, so the local string has to outlive it.
    driver.pDependentFiles = dependent.data();
    const DWORD error = m_spooler.AddPrinterDriver(driver);
    if (error != ERROR_SUCCESS)
        LogFailure(L"adding the driver", error);
    return error == ERROR_SUCCESS;
}

// Works in three steps: install the class driver, look up where its files are, then register a
// second driver under our name that uses those files with our data file. Any failure returns
// false, and InstallDriver then tries Wine's driver.
bool PrinterInstaller::AddDriverFromStore(const std::wstring& driverFolder)
{
    const HRESULT installed = m_spooler.InstallFromDriverStore(kClassDriverName);
    if (FAILED(installed)) {
        // The HRESULT is logged unsigned and in decimal, so 0x80070002 appears as 2147942402.
        LogFailure(L"installing the PostScript class driver from the driver store",
                   static_cast<DWORD>(installed));
        return false;
    }
    DriverFiles files;
    DWORD error = m_spooler.FindDriver(kClassDriverName, files);
    if (error != ERROR_SUCCESS) {
        LogFailure(L"finding the PostScript class driver's files", error);
        return false;
    }
    // The class driver's own files by their full paths, where the spooler
    // keeps them, with our description from the driver folder.
    std::wstring dataFile = driverFolder + L"\\" + kDataFile;
    std::wstring dependent = files.dependentFiles;
    DRIVER_INFO_3W driver = {};
    driver.cVersion = kDriverVersion;
    driver.pName = Text(kDriverName);
    driver.pDriverPath = Text(files.driverPath);
    driver.pDataFile = Text(dataFile);
    driver.pConfigFile = Text(files.configFile);
    driver.pHelpFile = Text(files.helpFile);
    // Embedded nulls survive because the string carries its full length; an empty list is passed
    // as null.
    driver.pDependentFiles = Text(dependent);
    error = m_spooler.AddPrinterDriverEx(driver, APD_COPY_NEW_FILES);
    if (error != ERROR_SUCCESS)
        LogFailure(L"adding the driver made of the PostScript class driver", error);
    return error == ERROR_SUCCESS;
}

bool PrinterInstaller::AddWineDriver()
{
    // The machine's own PostScript driver renders and configures, with our
    // printer description.
    DRIVER_INFO_3W driver = {};
    driver.cVersion = kDriverVersion;
    driver.pName = Text(kDriverName);
    driver.pDataFile = Text(kDataFile);
    driver.pDriverPath = Text(kWineDriver);
    // One library does both jobs. Help and dependent files stay null from the zeroed structure.
    driver.pConfigFile = Text(kWineDriver);
    const DWORD error = m_spooler.AddPrinterDriver(driver);
    if (error != ERROR_SUCCESS)
        LogFailure(L"adding the driver", error);
    return error == ERROR_SUCCESS;
}

// Tries the plain name and then numbers 1 to 1000, moving on only when the monitor says the name
// is taken; any other error ends the search. When all are taken it returns false without a log
// line.
bool PrinterInstaller::AddPort()
{
    for (int number = 0; number <= kMaxNameNumber; ++number) {
        const std::wstring name = Numbered(kPortBaseName, number);
        DWORD status = 0;
        // Two results are kept apart: false means the command did not get through, while status is
        // the monitor's own answer.
        if (!m_spooler.SendMonitorCommand(kMonitorName, L"AddPort", name, status)) {
            LogFailure(L"opening the monitor's port configuration", ::GetLastError());
            return false;
        }
        if (status == ERROR_ALREADY_EXISTS)
            continue;
        if (status != ERROR_SUCCESS) {
            LogFailure(L"adding the port", status);
            return false;
        }
        // AddPrinter attaches the printer to this port, and Install uses the name to take the port
        // back.
        m_portName = name;
        // Recorded so that removal takes it away again.
        RecordInstalled(InstalledList::Ports, name);
        return true;
    }
    return false;
}

// Needs m_portName from AddPort and the driver registered under kDriverName. Names are numbered as
// for ports, but separately, so "Dunvrelco Virtual Printer 2" may sit on "VirtualPort".
bool PrinterInstaller::AddPrinter()
{
    for (int number = 0; number <= kMaxNameNumber; ++number) {
        std::wstring name = Numbered(kPrinterBaseName, number);
        // Wine's spooler replaces a printer of the same name instead of
        // refusing it: look first.
        if (m_spooler.PrinterExists(name))
            continue;
        PRINTER_INFO_2W info = {};
        info.pPrinterName = name.data();
        info.pPortName = m_portName.data();
        info.pDriverName = Text(kDriverName);
        info.pComment = Text(L"Dunvrelco Corvel Virtual Printer");
        info.pLocation = Text(L"Inside your PC.");
        info.pPrintProcessor = Text(L"WinPrint");
        info.pDatatype = Text(L"RAW");
        const DWORD error = m_spooler.AddPrinter(info);
        // Another program may have taken the name since the check above; that also just moves on
        // to the next number.
        if (error == ERROR_PRINTER_ALREADY_EXISTS)
            continue;
        if (error != ERROR_SUCCESS) {
            LogFailure(L"adding the printer", error);
            return false;
        }
        m_printerName = name;
        return true;
    }
    return false;
}

// Leaves m_failureMessage alone, so it can also be called without an installation having run.
void PrinterInstaller::ShowFailure(UINT messageId) const
{
    if (m_messages == Messages::Shown)
        ::MessageBoxW(nullptr, LoadText(messageId).c_str(), L"Error!", MB_OK | MB_ICONERROR);
}

}  // namespace tamo::vprinter
