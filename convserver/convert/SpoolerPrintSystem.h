#pragma once
// The machine's own printing: the spooler and the shell.
#include "convserver/convert/IPrintSystem.h"

namespace tamo::convserver {

// The port list of a printer's level-2 information is read into at most this
// many bytes.
constexpr DWORD kMaxPrinterInfoBytes = 64 * 1024;

// The ports named in a comma-separated port list (empty pieces not counted).
int CountPorts(const std::wstring& portList);

class SpoolerPrintSystem : public IPrintSystem {
public:
    bool GetDefaultPrinter(std::wstring& name) override;
    bool SetDefaultPrinter(const std::wstring& name) override;
    int PortCount(const std::wstring& printerName) override;
    DWORD ShellPrint(const std::wstring& documentPath, HANDLE* process) override;
};

}  // namespace tamo::convserver
