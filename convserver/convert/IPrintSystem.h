#pragma once
// What the print converter needs of the machine's printing: the default
// printer, the virtual printer's ports and the shell's "print" verb. The
// spooler supplies them in the server; tests script them.
#include <windows.h>

#include <string>

namespace tamo::convserver {

class IPrintSystem {
public:
    virtual ~IPrintSystem() = default;
    // False when the default printer cannot be read; an empty name when the
    // machine has none.
    virtual bool GetDefaultPrinter(std::wstring& name) = 0;
    virtual bool SetDefaultPrinter(const std::wstring& name) = 0;
    // The number of ports the printer prints to; 0 when it cannot be read.
    virtual int PortCount(const std::wstring& printerName) = 0;
    // Asks the document's application to print it; the system error code on
    // failure, 0 on success. `process` receives the process the request
    // started, for the caller to wait for and close, or null when none was
    // started (an application already running took the request).
    virtual DWORD ShellPrint(const std::wstring& documentPath, HANDLE* process) = 0;
};

}  // namespace tamo::convserver
