#include "convserver/server/VirtualPrinterSetup.h"

#include <windows.h>
#include <winspool.h>

#include <stdexcept>

namespace tamo::convserver {

bool SpoolerPrinterSetup::IsInstalled()
{
    HANDLE printer = nullptr;
    if (!::OpenPrinterW(const_cast<LPWSTR>(kVirtualPrinterName), &printer, nullptr))
        return false;
    ::ClosePrinter(printer);
    return true;
}

void SpoolerPrinterSetup::Install()
{
    throw std::runtime_error("Virtual printer installer does not exist");
}

void SpoolerPrinterSetup::Uninstall()
{
    throw std::runtime_error("Virtual printer installer does not exist");
}

}  // namespace tamo::convserver
