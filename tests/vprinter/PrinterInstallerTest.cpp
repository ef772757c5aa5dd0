// The printer installer over a fake spooler that records every call: the
// driver taken from the driver store where the spooler has one (as on
// Windows), Wine's PostScript driver where it has none, the result and the
// calls made up to each step that fails, and what removal takes away and
// leaves.
#include <windows.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "vprinter/setup/ISpooler.h"
#include "vprinter/setup/InstalledState.h"
#include "vprinter/setup/PrinterInstaller.h"
#include "vprinter/setup/SetupResources.h"

namespace tamo::vprinter {
namespace {

namespace fs = std::filesystem;

// Runs PrinterInstaller against FakeSpooler, which writes its calls down as lines of text and can
// make one named function fail, so the tests compare the order of the calls as well as the
// outcome. The fixture supplies real package, system and driver folders, because the installer
// copies real files. What was installed is read back through ReadInstalled; those records outlive
// the installer object, so TearDown runs a removal after each test.
constexpr wchar_t kStoreFolder[] = L"C:\\Windows\\System32\\spool\\DRIVERS\\x64\\3\\";

// A string must not be built from a null pointer; the marker also makes a member left null show up
// in a comparison.
std::wstring Str(const wchar_t* text)
{
    return text ? std::wstring(text) : std::wstring(L"<null>");
}

// A multi-string as its names.
std::vector<std::wstring> Names(const wchar_t* list)
{
    std::vector<std::wstring> names;
    // Steps over one name and its terminator at a time and stops at the empty name that closes the
    // list: "A\0B\0\0" gives A and B. A null list gives no names.
    for (; list && *list; list += wcslen(list) + 1)
        names.emplace_back(list);
    return names;
}

// A copy of what a driver call was given, so the tests can look at it after the installer's own
// strings are gone.
struct AddedDriver {
    DWORD version = 0;
    std::wstring name, driverPath, dataFile, configFile, helpFile;
    std::vector<std::wstring> dependentFiles;
    DWORD copyFlags = 0;
    // Taken during the call, because the installer deletes the file again afterwards.
    bool dataFileThere = false;
};

// A spooler of a machine. Settings say which kind of machine; `failing`
// names the one call that fails.
class FakeSpooler final : public ISpooler {
public:
    // True by default, so an installation skips AddMonitor unless a test clears this.
    bool monitorInstalled = true;
    bool hasDriverStore = true;
    // Only Wine's spooler has its own PostScript driver.
    bool hasWineDriver = false;
    // Must equal the function name given to Call, or the command for port commands, such as
    // AddPort. Empty fails nothing. MonitorInstalled and PrinterExists do not go through Call and
    // cannot be failed this way.
    std::wstring failing;
    std::wstring systemFolder;
    std::wstring driverFolder;

    std::vector<std::wstring> calls;
    // Filled before the result is decided, so refused drivers are listed too.
    std::vector<AddedDriver> drivers;
    // Filled together by AddPrinter: the same index in the three lists means the same printer.
    std::vector<std::wstring> printerNames, printerPorts, printerDrivers;

    bool MonitorInstalled(const wchar_t* name) override
    {
        calls.push_back(L"MonitorInstalled " + Str(name));
        return monitorInstalled;
    }
    std::wstring SystemFolder() override { return systemFolder; }
    DWORD AddMonitor(const MONITOR_INFO_2W& monitor) override
    {
        return Call(L"AddMonitor", Str(monitor.pName) + L" " + Str(monitor.pDLLName));
    }
    DWORD DeleteMonitor(const wchar_t* name) override { return Call(L"DeleteMonitor", Str(name)); }
    DWORD DriverFolder(std::wstring& folder) override
    {
        folder = driverFolder;
        return Call(L"DriverFolder", L"");
    }
    DWORD AddPrinterDriver(const DRIVER_INFO_3W& driver) override
    {
        Note(driver, 0);
        const DWORD result = Call(L"AddPrinterDriver", Str(driver.pName));
        // Wine's driver can be added only where the machine has it. This makes the installer's
        // fallback fail in the tests that act as Windows.
        if (result == ERROR_SUCCESS && Str(driver.pDriverPath) == kWineDriver && !hasWineDriver)
            return ERROR_FILE_NOT_FOUND;
        return result;
    }
    DWORD AddPrinterDriverEx(const DRIVER_INFO_3W& driver, DWORD copyFlags) override
    {
        Note(driver, copyFlags);
        return Call(L"AddPrinterDriverEx", Str(driver.pName));
    }
    bool CanInstallFromDriverStore() override { return hasDriverStore; }
    HRESULT InstallFromDriverStore(const wchar_t* driverName) override
    {
        const DWORD result = Call(L"InstallFromDriverStore", Str(driverName));
        if (result != ERROR_SUCCESS)
            return HRESULT_FROM_WIN32(result);
        // The store knows just the class driver; a request for another name fails as an unknown
        // driver.
        return Str(driverName) == kClassDriverName ? S_OK : HRESULT_FROM_WIN32(ERROR_UNKNOWN_PRINTER_DRIVER);
    }
    DWORD FindDriver(const wchar_t* driverName, DriverFiles& files) override
    {
        const DWORD result = Call(L"FindDriver", Str(driverName));
        if (result != ERROR_SUCCESS)
            return result;
        // Reached only on success; after a failure the caller's files stay as they were.
        files.driverPath = std::wstring(kStoreFolder) + L"PSCRIPT5.DLL";
        files.configFile = std::wstring(kStoreFolder) + L"PS5UI.DLL";
        files.helpFile = std::wstring(kStoreFolder) + L"PSCRIPT.HLP";
        // Builds a multi-string: each name carries its own zero, and the terminator of the wstring
        // itself supplies the second zero that ends the list.
        files.dependentFiles =
            std::wstring(kStoreFolder) + L"PSCRIPT.NTF" + L'\0' + kStoreFolder + L"PSCRPTFE.INI" + L'\0';
        return ERROR_SUCCESS;
    }
    DWORD DeletePrinterDriverEx(const wchar_t* driverName, DWORD deleteFlags, DWORD version) override
    {
        return Call(L"DeletePrinterDriverEx",
                    Str(driverName) + L" " + std::to_wstring(deleteFlags) + L" " + std::to_wstring(version));
    }
    DWORD DeletePrinterDriver(const wchar_t* driverName) override
    {
        return Call(L"DeletePrinterDriver", Str(driverName));
    }
    bool SendMonitorCommand(const wchar_t* monitorName, const wchar_t* command, const std::wstring& portName,
                            DWORD& status) override
    {
        // The command itself is the function name in the log, giving lines such as "AddPort
        // VirtualPort to Virtual Monitor". The return value says that the monitor was reached;
        // whether the command worked is in status.
        status = Call(command, portName + L" to " + Str(monitorName));
        return true;
    }
    bool PrinterExists(const std::wstring& name) override
    {
        calls.push_back(L"PrinterExists " + name);
        // No printer is ever in the way, so the installer goes on to AddPrinter.
        return false;
    }
    DWORD AddPrinter(const PRINTER_INFO_2W& printer) override
    {
        const DWORD result = Call(L"AddPrinter", Str(printer.pPrinterName));
        // Recorded even when the call is set to fail.
        printerNames.push_back(Str(printer.pPrinterName));
        printerPorts.push_back(Str(printer.pPortName));
        printerDrivers.push_back(Str(printer.pDriverName) + L" " + Str(printer.pPrintProcessor) + L" " +
                                 Str(printer.pDatatype));
        return result;
    }
    DWORD DeletePrinter(const std::wstring& name) override { return Call(L"DeletePrinter", name); }

private:
    // Writes the call down first and then decides the result, so a failing call is in the log as
    // well. Call(L"DeleteMonitor", L"Virtual Monitor") logs "DeleteMonitor Virtual Monitor";
    // without arguments the bare name is logged.
    DWORD Call(const std::wstring& function, const std::wstring& arguments)
    {
        calls.push_back(arguments.empty() ? function : function + L" " + arguments);
        return function == failing ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
    }
    void Note(const DRIVER_INFO_3W& driver, DWORD copyFlags)
    {
        // The values follow the order of AddedDriver's members, so a member moved there must be
        // moved here. dataFileThere is left out and stays false until it is checked below.
        AddedDriver added{driver.cVersion,
                          Str(driver.pName),
                          Str(driver.pDriverPath),
                          Str(driver.pDataFile),
                          Str(driver.pConfigFile),
                          Str(driver.pHelpFile),
                          Names(driver.pDependentFiles),
                          copyFlags};
        const fs::path data(added.dataFile);
        // A bare file name is looked up in the driver folder, a full path is taken as it is. The
        // installer uses both forms: a full path with the driver store, a bare name with Wine's
        // driver.
        added.dataFileThere = fs::exists(data.is_absolute() ? data : fs::path(driverFolder) / data);
        drivers.push_back(added);
    }
};

class PrinterInstallerTest : public testing::Test {
protected:
    void SetUp() override
    {
        wchar_t temp[MAX_PATH + 1] = {};
        ::GetTempPathW(MAX_PATH + 1, temp);
        // The process id keeps test processes running at the same time out of each other's
        // folders.
        m_root = fs::path(temp) / (L"tamo_installer_" + std::to_wstring(::GetCurrentProcessId()));
        for (const wchar_t* folder : {L"package", L"system", L"drivers"})
            fs::create_directories(m_root / folder);
        // The package as the server unpacks it: the monitor's libraries and
        // our printer description, no driver files of the system's.
        for (const wchar_t* file : {L"spooltap.dll", L"corvelmon.dll", L"corvelui.dll", L"CORVEL.PPD"})
            std::ofstream(m_root / L"package" / file) << "stand-in";
        m_spooler.systemFolder = (m_root / L"system").wstring();
        m_spooler.driverFolder = (m_root / L"drivers").wstring();
    }
    void TearDown() override
    {
        // A new fake has nothing set to fail, so the removal does not depend on what the test did
        // to m_spooler. It clears the printer and port records, which the next test would
        // otherwise find.
        FakeSpooler cleaner;
        PrinterInstaller(Package(), Messages::Silent, cleaner).Uninstall();
        // With an error code remove_all reports a failure instead of throwing, so a file still in
        // use does not fail the test.
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

    std::wstring Package() const { return (m_root / L"package").wstring(); }

    fs::path m_root;
    FakeSpooler m_spooler;
};

TEST_F(PrinterInstallerTest, WithADriverStoreTheClassDriverIsInstalledAndCarriesOurDescription)
{
    PrinterInstaller installer(Package(), Messages::Silent, m_spooler);
    ASSERT_TRUE(installer.Install());
    EXPECT_EQ(installer.FailureMessage(), 0u);
    // Compares the whole log, so an extra call fails the test just as a missing or misplaced one
    // does. The class driver is installed first, then its files are looked up, and those files are
    // registered under our own driver name.
    EXPECT_EQ(m_spooler.calls, (std::vector<std::wstring>{
                                   L"MonitorInstalled Virtual Monitor",
                                   L"DriverFolder",
                                   L"InstallFromDriverStore Microsoft PS Class Driver",
                                   L"FindDriver Microsoft PS Class Driver",
                                   L"AddPrinterDriverEx Dunvrelco PS Virtual Printer",
                                   L"AddPort VirtualPort to Virtual Monitor",
                                   L"PrinterExists Dunvrelco Virtual Printer",
                                   L"AddPrinter Dunvrelco Virtual Printer",
                               }));
    ASSERT_EQ(m_spooler.drivers.size(), 1u);
    const AddedDriver& driver = m_spooler.drivers[0];
    EXPECT_EQ(driver.version, 3u);
    EXPECT_EQ(driver.driverPath, std::wstring(kStoreFolder) + L"PSCRIPT5.DLL");
    EXPECT_EQ(driver.configFile, std::wstring(kStoreFolder) + L"PS5UI.DLL");
    EXPECT_EQ(driver.helpFile, std::wstring(kStoreFolder) + L"PSCRIPT.HLP");
    EXPECT_EQ(driver.dependentFiles,
              (std::vector<std::wstring>{std::wstring(kStoreFolder) + L"PSCRIPT.NTF",
                                         std::wstring(kStoreFolder) + L"PSCRPTFE.INI"}));
    // The other files stay where the store has them; only the description comes from the package,
    // by way of the driver folder.
    EXPECT_EQ(driver.dataFile, m_spooler.driverFolder + L"\\CORVEL.PPD");
    EXPECT_TRUE(driver.dataFileThere) << "the description is where the spooler copies it from";
    EXPECT_EQ(driver.copyFlags, static_cast<DWORD>(APD_COPY_NEW_FILES));
    // Together with the check above this fixes the order: the file is copied in, the driver is
    // added, then the file is deleted.
    EXPECT_FALSE(fs::exists(m_root / L"drivers" / L"CORVEL.PPD")) << "the spooler keeps a copy of its own";

    EXPECT_EQ(m_spooler.printerPorts, (std::vector<std::wstring>{L"VirtualPort"}));
    // Driver, print processor and data type, joined by spaces in AddPrinter.
    EXPECT_EQ(m_spooler.printerDrivers,
              (std::vector<std::wstring>{L"Dunvrelco PS Virtual Printer WinPrint RAW"}));
    EXPECT_EQ(ReadInstalled(InstalledList::Printers),
              (std::vector<std::wstring>{L"Dunvrelco Virtual Printer"}));
}

TEST_F(PrinterInstallerTest, WithoutADriverStoreWinesPostScriptDriverCarriesOurDescription)
{
    m_spooler.hasDriverStore = false;
    m_spooler.hasWineDriver = true;
    PrinterInstaller installer(Package(), Messages::Silent, m_spooler);
    ASSERT_TRUE(installer.Install());
    // Looks for the text anywhere in a line, so an attempted InstallFromDriverStore would be
    // counted. Asking CanInstallFromDriverStore leaves no line in the log.
    EXPECT_EQ(std::count_if(
                  m_spooler.calls.begin(), m_spooler.calls.end(),
                  [](const std::wstring& call) { return call.find(L"DriverStore") != std::wstring::npos; }),
              0);
    ASSERT_EQ(m_spooler.drivers.size(), 1u);
    const AddedDriver& driver = m_spooler.drivers[0];
    EXPECT_EQ(driver.name, L"Dunvrelco PS Virtual Printer");
    EXPECT_EQ(driver.driverPath, L"wineps.drv");
    // The same library serves as driver and as configuration file here.
    EXPECT_EQ(driver.configFile, L"wineps.drv");
    EXPECT_EQ(driver.dataFile, L"CORVEL.PPD");
    EXPECT_TRUE(driver.dataFileThere);
    EXPECT_EQ(m_spooler.printerDrivers,
              (std::vector<std::wstring>{L"Dunvrelco PS Virtual Printer WinPrint RAW"}));
}

TEST_F(PrinterInstallerTest, EachFailingCallEndsTheInstallationWithItsStepsMessage)
{
    struct Case {
        const wchar_t* failing;
        bool monitorInstalled;
        UINT message;
        // The calls after the failing one: the clean-up it needs, nothing of a later step.
        std::vector<std::wstring> after;
    };
    // AddMonitor can fail only where the monitor is missing, hence the false in its row. A failure
    // at any of the three driver store calls leads to one try with Wine's driver, which this fake
    // refuses. A failed AddPort leaves no port to undo, while a failed AddPrinter must take the
    // new port away again.
    const Case cases[] = {
        {L"AddMonitor", false, IDS_MONITOR_FAILED, {}},
        {L"DriverFolder", true, IDS_DRIVER_FAILED, {}},
        // Windows has no Wine driver to fall back on.
        {L"InstallFromDriverStore",
         true,
         IDS_DRIVER_FAILED,
         {L"AddPrinterDriver Dunvrelco PS Virtual Printer"}},
        {L"FindDriver", true, IDS_DRIVER_FAILED, {L"AddPrinterDriver Dunvrelco PS Virtual Printer"}},
        {L"AddPrinterDriverEx", true, IDS_DRIVER_FAILED, {L"AddPrinterDriver Dunvrelco PS Virtual Printer"}},
        {L"AddPort", true, IDS_PORT_FAILED, {}},
        {L"AddPrinter", true, IDS_PRINTER_FAILED, {L"DeletePort VirtualPort to Virtual Monitor"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.failing)));
        // A new fake for each case starts with an empty log; the folders are shared with the
        // fixture.
        FakeSpooler spooler;
        spooler.systemFolder = m_spooler.systemFolder;
        spooler.driverFolder = m_spooler.driverFolder;
        spooler.failing = c.failing;
        spooler.monitorInstalled = c.monitorInstalled;
        PrinterInstaller installer(Package(), Messages::Silent, spooler);
        EXPECT_FALSE(installer.Install());
        EXPECT_EQ(installer.FailureMessage(), c.message);
        const auto failed =
            std::find_if(spooler.calls.begin(), spooler.calls.end(), [&](const std::wstring& call) {
                // The name must be followed by a space or the end of the line. Otherwise
                // "AddPrinter" would already match the earlier "AddPrinterDriverEx" line and the
                // calls after it would be wrong.
                return call.rfind(c.failing, 0) == 0 &&
                       (call.size() == wcslen(c.failing) || call[wcslen(c.failing)] == L' ');
            });
        // Has to stop the test here, since the next line steps one past the call that was found.
        ASSERT_NE(failed, spooler.calls.end());
        EXPECT_EQ(std::vector<std::wstring>(failed + 1, spooler.calls.end()), c.after);
        EXPECT_TRUE(ReadInstalled(InstalledList::Printers).empty());
        EXPECT_TRUE(ReadInstalled(InstalledList::Ports).empty())
            << "a port added for a failed printer goes again";
    }
}

TEST_F(PrinterInstallerTest, RemovalTakesOurPrinterPortMonitorAndDriverAndLeavesTheSystemsDriverAndLibraries)
{
    // Makes the installation add the monitor itself, so that the removal has one to delete.
    m_spooler.monitorInstalled = false;
    PrinterInstaller installer(Package(), Messages::Silent, m_spooler);
    ASSERT_TRUE(installer.Install());
    // The monitor is registered by its bare library name, without a folder.
    EXPECT_EQ(std::count(m_spooler.calls.begin(), m_spooler.calls.end(),
                         L"AddMonitor Virtual Monitor corvelmon.dll"),
              1);
    // From here on the log holds the calls of the removal alone.
    m_spooler.calls.clear();

    installer.Uninstall();
    // The printer goes first because it uses the port and the driver, and the port goes before the
    // monitor that serves it. The closing 3 is the driver version, the same one the driver was
    // added with.
    EXPECT_EQ(m_spooler.calls, (std::vector<std::wstring>{
                                   L"DeletePrinter Dunvrelco Virtual Printer",
                                   L"DeletePort VirtualPort to Virtual Monitor",
                                   L"DeleteMonitor Virtual Monitor",
                                   L"DeletePrinterDriverEx Dunvrelco PS Virtual Printer " +
                                       std::to_wstring(DPD_DELETE_UNUSED_FILES) + L" 3",
                               }))
        << "the class driver, the system's own, is not touched";
    // The system folder started empty, so this also shows that the installation copied the three
    // libraries there.
    for (const wchar_t* file : {L"spooltap.dll", L"corvelmon.dll", L"corvelui.dll"})
        EXPECT_TRUE(fs::exists(m_root / L"system" / file)) << "the spooler may still hold it";
    EXPECT_TRUE(ReadInstalled(InstalledList::Printers).empty());
    EXPECT_TRUE(ReadInstalled(InstalledList::Ports).empty());
}

}  // namespace
}  // namespace tamo::vprinter
