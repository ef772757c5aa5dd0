#pragma once
// The start-up step that makes sure the virtual printer exists, and its
// removal when the server is unregistered.
#include <windows.h>

#include <string>

#include "convserver/package/PackageSetup.h"

namespace tamo::convserver {

inline constexpr wchar_t kVirtualPrinterName[] = L"Dunvrelco Virtual Printer";

class IVirtualPrinterSetup {
public:
    virtual ~IVirtualPrinterSetup() = default;
    virtual bool IsInstalled() = 0;
    // Both throw a std::exception whose text says what failed.
    virtual void Install() = 0;
    virtual void Uninstall() = 0;
};

// Unpacks the printer package carried in the module's resources, runs its
// installer with the arguments (e.g. L" /install"), and removes the package.
// Throws PackageError.
void RunPrinterInstaller(HMODULE module, const wchar_t* arguments, const InstallerLimits& limits = {});
void InstallPrinterPackage(HMODULE module);
void UninstallPrinterPackage(HMODULE module);

// Finds the printer through the spooler; installs and removes it with the
// printer package of the server's own module.
class SpoolerPrinterSetup : public IVirtualPrinterSetup {
public:
    bool IsInstalled() override;
    void Install() override;
    void Uninstall() override;
};

}  // namespace tamo::convserver
