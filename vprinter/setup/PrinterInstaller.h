#pragma once
// Installs the virtual printer through the spooler in four steps (port
// monitor, printer driver, port, printer) or removes what it installed.
//
// The driver: the system's PostScript driver with our printer description.
// Its files come beside the installer when a package carries them; otherwise
// a Windows spooler installs its PostScript class driver from the driver
// store and a spooler without a driver store (Wine's) gets its own
// PostScript driver.
#include <windows.h>

#include <string>

#include "vprinter/setup/ISpooler.h"

namespace tamo::vprinter {

inline constexpr wchar_t kMonitorName[] = L"Virtual Monitor";
inline constexpr wchar_t kMonitorLibrary[] = L"corvelmon.dll";
inline constexpr wchar_t kDriverName[] = L"Dunvrelco PS Virtual Printer";
inline constexpr wchar_t kPortBaseName[] = L"VirtualPort";
inline constexpr wchar_t kPrinterBaseName[] = L"Dunvrelco Virtual Printer";
inline constexpr wchar_t kPrinterSection[] = L"CORVELPRINTER";
inline constexpr wchar_t kDataFile[] = L"CORVEL.PPD";
// The PostScript class driver in Windows' driver store.
inline constexpr wchar_t kClassDriverName[] = L"Microsoft PS Class Driver";
// The PostScript driver of Wine's spooler.
inline constexpr wchar_t kWineDriver[] = L"wineps.drv";
constexpr DWORD kDriverVersion = 3;
// Names tried with a number before a step gives up.
constexpr int kMaxNameNumber = 1000;

enum class Messages { Shown, Silent };

class PrinterInstaller {
public:
    // `sourceFolder` holds the monitor and driver files; `spooler` outlives
    // the installer.
    PrinterInstaller(std::wstring sourceFolder, Messages messages, ISpooler& spooler);

    // True when every step succeeded.
    bool Install();
    // Removes the printers and ports this installer recorded, and the
    // monitor; failures are ignored.
    void Uninstall();

    const std::wstring& PortName() const { return m_portName; }
    const std::wstring& PrinterName() const { return m_printerName; }

    // The message id of the step that failed the last installation; 0 when
    // none did.
    UINT FailureMessage() const { return m_failureMessage; }

    // The error text of a string resource in a box, unless silent.
    void ShowFailure(UINT messageId) const;

private:
    bool InstallMonitor();
    bool InstallDriver();
    // The three ways to the driver, each with our printer description
    // copied into `driverFolder`.
    bool AddShippedDriver();
    bool AddDriverFromStore(const std::wstring& driverFolder);
    bool AddWineDriver();
    bool AddPort();
    bool AddPrinter();
    bool Fail(UINT messageId);

    std::wstring m_sourceFolder;
    Messages m_messages;
    ISpooler& m_spooler;
    UINT m_failureMessage = 0;
    std::wstring m_portName;
    std::wstring m_printerName;
};

}  // namespace tamo::vprinter
