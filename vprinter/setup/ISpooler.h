#pragma once
// The print spooler as the printer installer uses it. The installer's
// program passes the machine's spooler (SystemSpooler); tests pass a fake
// that records the calls, so the path taken on Windows, where the driver
// comes from the system's driver store, is checked where no such spooler
// runs. Every call answers a system error code (ERROR_SUCCESS on success)
// unless it says otherwise.
#include <windows.h>
#include <winspool.h>

#include <string>

namespace tamo::vprinter {

// The files of an installed printer driver, with their full paths.
struct DriverFiles {
    std::wstring driverPath;
    std::wstring configFile;
    std::wstring helpFile;
    // Each name followed by a zero, the list by a further zero (empty: none).
    std::wstring dependentFiles;
};

class ISpooler {
public:
    virtual ~ISpooler() = default;

    // Whether a monitor of this name (compared without regard to case) is installed.
    virtual bool MonitorInstalled(const wchar_t* name) = 0;
    // Where the monitor's libraries go: the system folder; empty when unknown.
    virtual std::wstring SystemFolder() = 0;
    virtual DWORD AddMonitor(const MONITOR_INFO_2W& monitor) = 0;
    virtual DWORD DeleteMonitor(const wchar_t* name) = 0;

    // The local machine's printer-driver folder.
    virtual DWORD DriverFolder(std::wstring& folder) = 0;
    // Files named without a folder are looked for in the driver folder.
    virtual DWORD AddPrinterDriver(const DRIVER_INFO_3W& driver) = 0;
    virtual DWORD AddPrinterDriverEx(const DRIVER_INFO_3W& driver, DWORD copyFlags) = 0;
    // Whether the spooler can install a driver from the driver store.
    virtual bool CanInstallFromDriverStore() = 0;
    // Installs the driver of this name from the driver store; an HRESULT.
    virtual HRESULT InstallFromDriverStore(const wchar_t* driverName) = 0;
    // The files of the installed driver of this name.
    virtual DWORD FindDriver(const wchar_t* driverName, DriverFiles& files) = 0;
    virtual DWORD DeletePrinterDriverEx(const wchar_t* driverName, DWORD deleteFlags, DWORD version) = 0;
    virtual DWORD DeletePrinterDriver(const wchar_t* driverName) = 0;

    // A command to the monitor's configuration interface with the port name
    // as its input: false when the interface or the command is refused,
    // otherwise `status` is the monitor's answer.
    virtual bool SendMonitorCommand(const wchar_t* monitorName, const wchar_t* command,
                                    const std::wstring& portName, DWORD& status) = 0;

    virtual bool PrinterExists(const std::wstring& name) = 0;
    // Adds the printer and sets its TrueType option to download as soft font
    // (the printer is kept when that setting fails).
    virtual DWORD AddPrinter(const PRINTER_INFO_2W& printer) = 0;
    virtual DWORD DeletePrinter(const std::wstring& name) = 0;
};

}  // namespace tamo::vprinter
