#pragma once
// Installs the virtual printer through the spooler in four steps (port
// monitor, printer driver, port, printer) or removes what it installed.
#include <windows.h>

#include <string>

namespace tamo::vprinter {

inline constexpr wchar_t kMonitorName[] = L"Virtual Monitor";
inline constexpr wchar_t kMonitorLibrary[] = L"corvelmon.dll";
inline constexpr wchar_t kDriverName[] = L"Dunvrelco PS Virtual Printer";
inline constexpr wchar_t kPortBaseName[] = L"VirtualPort";
inline constexpr wchar_t kPrinterBaseName[] = L"Dunvrelco Virtual Printer";
inline constexpr wchar_t kPrinterSection[] = L"CORVELPRINTER";
// Names tried with a number before a step gives up.
constexpr int kMaxNameNumber = 1000;

enum class Messages { Shown, Silent };

class PrinterInstaller {
public:
    // `sourceFolder` holds the monitor and driver files.
    PrinterInstaller(std::wstring sourceFolder, Messages messages);

    // True when every step succeeded.
    bool Install();
    // Removes the printers and ports this installer recorded, and the
    // monitor; failures are ignored.
    void Uninstall();

    const std::wstring& PortName() const { return m_portName; }
    const std::wstring& PrinterName() const { return m_printerName; }

    // The error text of a string resource in a box, unless silent.
    void ShowFailure(UINT messageId) const;

private:
    bool InstallMonitor();
    bool InstallDriver();
    bool AddPort();
    bool AddPrinter();

    std::wstring m_sourceFolder;
    Messages m_messages;
    std::wstring m_portName;
    std::wstring m_printerName;
};

// Sends one command to the monitor's configuration interface; false when the
// interface or command is refused, otherwise `status` is the monitor's.
bool SendMonitorCommand(const wchar_t* command, const std::wstring& portName, DWORD& status);

}  // namespace tamo::vprinter
