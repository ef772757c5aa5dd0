#pragma once
// The start-up step that makes sure the virtual printer exists, and its
// removal when the server is unregistered.
#include <string>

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

// Finds the printer through the spooler. This build carries no printer
// package, so installing and removing fail with the installer missing.
class SpoolerPrinterSetup : public IVirtualPrinterSetup {
public:
    bool IsInstalled() override;
    void Install() override;
    void Uninstall() override;
};

}  // namespace tamo::convserver
