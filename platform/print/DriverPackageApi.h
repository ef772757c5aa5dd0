#pragma once
// The spooler's installation of a printer driver from the system's driver
// store, which MinGW's winspool.h does not declare and some spoolers (Wine's)
// do not export: callers look it up in winspool.drv at run time.
#include <windows.h>

namespace tamo::print {

// Exported name in winspool.drv.
inline constexpr char kInstallDriverFromPackageExport[] = "InstallPrinterDriverFromPackageW";

// server (null: this machine), INF path (null: find the driver in the driver
// store), driver name, environment (null: this machine's), flags.
using InstallPrinterDriverFromPackageFn = HRESULT(WINAPI*)(const wchar_t* server, const wchar_t* infPath,
                                                           const wchar_t* driverName,
                                                           const wchar_t* environment, DWORD flags);

}  // namespace tamo::print
