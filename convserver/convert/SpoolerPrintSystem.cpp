/*
 * Carries out the print system's requests with the Windows spooler and shell. The default printer
 * calls wrap their system counterparts, PortCount reads the printer's record and leaves the
 * splitting of its port list to CountPorts, and ShellPrint runs the document's "print" verb.
 */
#include "convserver/convert/SpoolerPrintSystem.h"

#include <shellapi.h>
#include <winspool.h>

#include <vector>

namespace tamo::convserver {

namespace {

constexpr DWORD kMaxPrinterNameChars = 1024;

}  // namespace

// Counts the non-empty parts between commas: "LPT1:,,COM1:" gives 2, and an empty list gives 0.
int CountPorts(const std::wstring& portList)
{
    int count = 0;
    size_t start = 0;
    while (start <= portList.size()) {
        size_t comma = portList.find(L',', start);
        if (comma == std::wstring::npos)
            comma = portList.size();
        if (comma > start)
            ++count;
        start = comma + 1;
    }
    return count;
}

bool SpoolerPrintSystem::GetDefaultPrinter(std::wstring& name)
{
    std::vector<wchar_t> buffer(kMaxPrinterNameChars + 1);
    DWORD chars = kMaxPrinterNameChars;
    // Only a missing default counts as success with an empty name; a name too long for the buffer
    // returns false.
    if (!::GetDefaultPrinterW(buffer.data(), &chars)) {
        // A machine without a default printer has nothing to keep.
        if (::GetLastError() != ERROR_FILE_NOT_FOUND)
            return false;
        name.clear();
        return true;
    }
    name = buffer.data();
    return true;
}

bool SpoolerPrintSystem::SetDefaultPrinter(const std::wstring& name)
{
    return ::SetDefaultPrinterW(name.c_str()) != FALSE;
}

int SpoolerPrintSystem::PortCount(const std::wstring& printerName)
{
    HANDLE printer = nullptr;
    if (!::OpenPrinterW(const_cast<wchar_t*>(printerName.c_str()), &printer, nullptr))
        return 0;
    // The first call only asks for the size. If the record outgrows it before the second call,
    // that call fails and the count stays 0.
    DWORD needed = 0;
    ::GetPrinterW(printer, 2, nullptr, 0, &needed);
    int count = 0;
    if (needed > 0 && needed <= kMaxPrinterInfoBytes) {
        // DWORD-aligned storage for the structure at its head.
        std::vector<DWORD> buffer((needed + sizeof(DWORD) - 1) / sizeof(DWORD));
        if (::GetPrinterW(printer, 2, reinterpret_cast<BYTE*>(buffer.data()), needed, &needed)) {
            const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
            if (info->pPortName)
                count = CountPorts(info->pPortName);
        }
    }
    ::ClosePrinter(printer);
    return count;
}

DWORD SpoolerPrintSystem::ShellPrint(const std::wstring& documentPath, HANDLE* process)
{
    *process = nullptr;
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    // Keeps the process handle open for the caller to close, and shows no error box that someone
    // would have to answer.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NO_CONSOLE;
    info.lpVerb = L"print";
    info.lpFile = documentPath.c_str();
    info.lpParameters = L"";
    info.nShow = SW_HIDE;
    if (!::ShellExecuteExW(&info)) {
        const DWORD error = ::GetLastError();
        // Zero means success to the caller, so a failure without a code gets a general one.
        return error != 0 ? error : ERROR_GEN_FAILURE;
    }
    *process = info.hProcess;
    return 0;
}

}  // namespace tamo::convserver
