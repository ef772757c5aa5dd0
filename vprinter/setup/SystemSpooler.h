/*
 * Declares the ISpooler implementation that passes the installer's steps to the Win32 spooler. It
 * has no data members, so the calls are linked only by what the spooler holds: port commands need
 * the monitor added first, and a printer needs its driver and port.
 */
#pragma once
// The machine's print spooler behind the installer's seam.
#include "vprinter/setup/ISpooler.h"

namespace tamo::vprinter {

class SystemSpooler final : public ISpooler {
public:
    bool MonitorInstalled(const wchar_t* name) override;
    std::wstring SystemFolder() override;
    DWORD AddMonitor(const MONITOR_INFO_2W& monitor) override;
    DWORD DeleteMonitor(const wchar_t* name) override;

    DWORD DriverFolder(std::wstring& folder) override;
    DWORD AddPrinterDriver(const DRIVER_INFO_3W& driver) override;
    DWORD AddPrinterDriverEx(const DRIVER_INFO_3W& driver, DWORD copyFlags) override;
    // True when winspool.drv exports the driver-store installation (Windows
    // since Vista; not Wine's).
    bool CanInstallFromDriverStore() override;
    HRESULT InstallFromDriverStore(const wchar_t* driverName) override;
    // Serves AddDriverFromStore, which needs the file paths after InstallFromDriverStore has
    // succeeded.
    DWORD FindDriver(const wchar_t* driverName, DriverFiles& files) override;
    DWORD DeletePrinterDriverEx(const wchar_t* driverName, DWORD deleteFlags, DWORD version) override;
    DWORD DeletePrinterDriver(const wchar_t* driverName) override;

    // The return value tells whether the command got through, status what the monitor answered.
    bool SendMonitorCommand(const wchar_t* monitorName, const wchar_t* command, const std::wstring& portName,
                            DWORD& status) override;

    bool PrinterExists(const std::wstring& name) override;
    DWORD AddPrinter(const PRINTER_INFO_2W& printer) override;
    DWORD DeletePrinter(const std::wstring& name) override;
};

}  // namespace tamo::vprinter
