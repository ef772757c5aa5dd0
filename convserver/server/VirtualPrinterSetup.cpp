#include "convserver/server/VirtualPrinterSetup.h"

#include <windows.h>
#include <winspool.h>

#include "convserver/package/PackageManifest.h"

namespace tamo::convserver {

// Written by the build from the files it packs into the printer package.
extern const PackageManifest kPrinterPackageManifest;

namespace {

constexpr wchar_t kPrinterInstallerName[] = L"printersetup.exe";

}  // namespace

bool SpoolerPrinterSetup::IsInstalled()
{
    HANDLE printer = nullptr;
    if (!::OpenPrinterW(const_cast<LPWSTR>(kVirtualPrinterName), &printer, nullptr))
        return false;
    ::ClosePrinter(printer);
    return true;
}

void RunPrinterInstaller(HMODULE module, const wchar_t* arguments, const InstallerLimits& limits)
{
    const PackageInfo printerPackage{kPrinterPackageId, kPrinterPackagePrefix, &kPrinterPackageManifest};
    RunPackageInstaller(module, printerPackage, kPrinterInstallerName, arguments, limits);
}

void InstallPrinterPackage(HMODULE module)
{
    // A server has nobody to close a message box: the installer runs silent.
    RunPrinterInstaller(module, L" /install /silent");
}

void UninstallPrinterPackage(HMODULE module)
{
    RunPrinterInstaller(module, L" /uninstall");
}

void SpoolerPrinterSetup::Install()
{
    InstallPrinterPackage(::GetModuleHandleW(nullptr));
}

void SpoolerPrinterSetup::Uninstall()
{
    UninstallPrinterPackage(::GetModuleHandleW(nullptr));
}

}  // namespace tamo::convserver
