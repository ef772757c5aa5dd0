// Page setup and printing: the main dialog keeps the printer, its settings
// and the margins for as long as it lives.
#include <windows.h>
#include <commdlg.h>
#include <winspool.h>

#include <cstring>
#include <string>

#include "app/maindlg/CKMainDlg.h"
#include "app/print/CPrinterCanvas.h"
#include "uikit/resource/ResourceIds.h"
#include "uikit/system/SystemUtils.h"
#include "uikit/ui/CErrorDlg.h"
#include "uikit/ui/CMainWindowsDisabler.h"
#include "board/stream/ApErrorCodes.h"
#include "platform/ui/AppModule.h"

using tamo::ui::Module;

namespace {

// Copies bytes into a movable global block, the form in which the common dialogs take a DEVMODE.
// The caller owns the handle and must free it. Empty input gives null, so a dialog opened before
// any printer was kept starts with the system's default printer.
HGLOBAL GlobalCopy(const std::vector<BYTE>& bytes)
{
    if (bytes.empty())
        return nullptr;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (void* target = memory ? GlobalLock(memory) : nullptr) {
        std::memcpy(target, bytes.data(), bytes.size());
        GlobalUnlock(memory);
    }
    return memory;
}

// Reads a dialog's DEVMODE back into plain bytes, so that the settings outlive the handle. A null
// handle, or a block smaller than the structure, gives an empty vector, which KeepPrinter takes as
// nothing to keep.
std::vector<BYTE> DevModeBytes(HGLOBAL memory)
{
    std::vector<BYTE> bytes;
    const SIZE_T size = memory ? GlobalSize(memory) : 0;
    const auto* mode = memory ? static_cast<const DEVMODEW*>(GlobalLock(memory)) : nullptr;
    if (mode && size >= sizeof(DEVMODEW)) {
        // The driver's private data follows the public part and must be kept with it. With dmSize
        // 220 and dmDriverExtra 1000, 1220 bytes are copied; a block holding fewer limits the copy
        // to its own size.
        const size_t used = static_cast<size_t>(mode->dmSize) + mode->dmDriverExtra;
        const auto* first = reinterpret_cast<const BYTE*>(mode);
        bytes.assign(first, first + (used <= size ? used : size));
    }
    if (mode)
        GlobalUnlock(memory);
    return bytes;
}

std::wstring DeviceName(HGLOBAL names)
{
    std::wstring device;
    const SIZE_T size = names ? GlobalSize(names) : 0;
    const auto* header = names ? static_cast<const DEVNAMES*>(GlobalLock(names)) : nullptr;
    // DEVNAMES offsets count characters from the start of the structure, not bytes, hence the
    // multiplication before comparing with the block's size.
    if (header && size > sizeof(DEVNAMES) && header->wDeviceOffset * sizeof(wchar_t) < size) {
        const auto* text = reinterpret_cast<const wchar_t*>(header) + header->wDeviceOffset;
        // The search for the terminator stops at the end of the block: with 40 bytes and offset 4,
        // at most (40 - 8) / 2 = 16 characters are read.
        const size_t room = (size - header->wDeviceOffset * sizeof(wchar_t)) / sizeof(wchar_t);
        device.assign(text, wcsnlen(text, room));
    }
    if (header)
        GlobalUnlock(names);
    return device;
}

// DEVNAMES naming only the device; the system fills in the driver and port.
HGLOBAL DeviceNames(const std::wstring& device)
{
    if (device.empty())
        return nullptr;
    // Room for the header, the name and three terminators: the name's own, and one each for an
    // empty driver and an empty port. A name of 5 characters takes 4 + 5 + 3 = 12: the name starts
    // at 4, the driver at 10, the port at 11. GMEM_ZEROINIT supplies the terminators.
    const size_t chars = sizeof(DEVNAMES) / sizeof(wchar_t) + device.size() + 3;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, chars * sizeof(wchar_t));
    if (auto* header = memory ? static_cast<DEVNAMES*>(GlobalLock(memory)) : nullptr) {
        const WORD offset = static_cast<WORD>(sizeof(DEVNAMES) / sizeof(wchar_t));
        header->wDriverOffset = static_cast<WORD>(offset + device.size() + 1);
        header->wDeviceOffset = offset;
        header->wOutputOffset = static_cast<WORD>(offset + device.size() + 2);
        std::memcpy(reinterpret_cast<wchar_t*>(header) + offset, device.c_str(),
                    device.size() * sizeof(wchar_t));
        GlobalUnlock(memory);
    }
    return memory;
}

bool AnyPrinterInstalled()
{
    DWORD needed = 0;
    DWORD count = 0;
    // Asked with no buffer, the call only reports the bytes it would need. Its result is ignored
    // because it fails as soon as there is a printer to list; a size of zero means there is none.
    EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, nullptr, 0, &needed, &count);
    return needed > 0;
}

}  // namespace

// Takes over what a confirmed dialog returned, and must run before the handles are freed. Settings
// and name are replaced separately: one that can't be read leaves the earlier value in place.
void CKMainDlg::KeepPrinter(HGLOBAL devMode, HGLOBAL devNames)
{
    std::vector<BYTE> mode = DevModeBytes(devMode);
    if (!mode.empty())
        m_printDevMode = std::move(mode);
    const std::wstring device = DeviceName(devNames);
    if (!device.empty())
        m_printerName = device;
}

void CKMainDlg::OnPrintSetup()
{
    PAGESETUPDLGW setup{};
    setup.lStructSize = sizeof setup;
    // Margins go in and come back in thousandths of an inch, so 1000 is one inch; PSD_MARGINS
    // makes the dialog start from the kept ones.
    setup.Flags = PSD_MARGINS | PSD_INTHOUSANDTHSOFINCHES;
    setup.rtMargin =
        RECT{m_printMargins.left, m_printMargins.top, m_printMargins.right, m_printMargins.bottom};
    setup.hDevMode = GlobalCopy(m_printDevMode);
    setup.hDevNames = DeviceNames(m_printerName);
    {
        CMainWindowsDisabler disabled(m_hwnd, PreviewBarWindow());
        setup.hwndOwner = CanvasWindow();
        if (PageSetupDlgW(&setup)) {
            KeepPrinter(setup.hDevMode, setup.hDevNames);
            // Reached only on OK. Cancel also returns FALSE, but with an extended error of 0, so
            // it changes and logs nothing.
            m_printMargins = PrintMargins{setup.rtMargin.left, setup.rtMargin.top, setup.rtMargin.right,
                                          setup.rtMargin.bottom};
        } else if (const DWORD error = CommDlgExtendedError()) {
            DebugPrint("Page setup failed: %lx\n", static_cast<unsigned long>(error));
        }
    }
    // The handles are freed from the structure, since the dialog may have replaced those passed
    // in.
    if (setup.hDevMode)
        GlobalFree(setup.hDevMode);
    if (setup.hDevNames)
        GlobalFree(setup.hDevNames);
}

void CKMainDlg::OnPrint()
{
    // Some systems show the print dialog without any printer and then end it
    // without a word: say so before.
    if (!AnyPrinterInstalled()) {
        ShowFailure(CApException(kErrNoPrinter, "No printer is installed."), GuardCodes::AsThrown);
        return;
    }
    const int32_t pages = m_document->GetPageCount();
    PRINTDLGW print{};
    print.lStructSize = sizeof print;
    // Copies and collation are left to the driver through the DEVMODE. PD_RETURNDC asks for a
    // printer device context, which is deleted below.
    print.Flags = PD_ALLPAGES | PD_USEDEVMODECOPIESANDCOLLATE | PD_NOSELECTION | PD_RETURNDC;
    print.nMinPage = 1;
    print.nMaxPage = static_cast<WORD>(pages);
    print.nFromPage = 1;
    print.nToPage = static_cast<WORD>(pages);
    print.hDevMode = GlobalCopy(m_printDevMode);
    print.hDevNames = DeviceNames(m_printerName);
    DWORD failure = 0;
    // Starts as true so that a cancelled dialog, which prints nothing, isn't reported as a failed
    // job.
    bool printed = true;
    {
        CMainWindowsDisabler disabled(m_hwnd, PreviewBarWindow());
        print.hwndOwner = CanvasWindow();
        if (PrintDlgW(&print)) {
            KeepPrinter(print.hDevMode, print.hDevNames);
            int32_t first = 0;
            int32_t last = pages - 1;
            // The dialog counts pages from 1, the document from 0: pages 2 to 4 become 1 to 3.
            // Without a chosen range the whole board is printed.
            if (print.Flags & PD_PAGENUMS) {
                first = print.nFromPage - 1;
                last = print.nToPage - 1;
            }
            CPrinterCanvas canvas(m_document.get(), m_printMargins);
            const std::wstring name = Module().LoadString(IDS_PRODUCT_NAME);
            HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
            printed = canvas.PrintJob(print.hDC, name.c_str(),
                                      (print.Flags & PD_PRINTTOFILE) ? L"FILE:" : nullptr, first, last);
            SetCursor(previous);
            DebugPrint("Printed pages %d to %d: %s\n", static_cast<int>(first + 1),
                       static_cast<int>(last + 1), printed ? "done" : "failed");
        } else {
            // Read straight after the dialog, and shown only once the main windows are enabled
            // again and the handles are released.
            failure = CommDlgExtendedError();
        }
    }
    if (print.hDC)
        DeleteDC(print.hDC);
    if (print.hDevMode)
        GlobalFree(print.hDevMode);
    if (print.hDevNames)
        GlobalFree(print.hDevNames);
    // Cancel is no failure; a missing printer is told rather than ignored.
    if (failure == PDERR_NODEFAULTPRN || failure == PDERR_PRINTERNOTFOUND)
        ShowFailure(CApException(kErrNoPrinter, "No printer is installed."), GuardCodes::AsThrown);
    else if (failure)
        ShowFailure(CApException(kErrPrintFailed, "The print dialog failed."), GuardCodes::AsThrown);
    else if (!printed)
        ShowFailure(CApException(kErrPrintFailed, "The printer did not take the document."),
                    GuardCodes::AsThrown);
}
