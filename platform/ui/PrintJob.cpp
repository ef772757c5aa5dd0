/*
 * Runs a document through a spooler object and the caller's PrintJobInfo callbacks, in a fixed
 * order on the calling thread. RunOnPrinter makes a device context and passes it to the short Run,
 * which supplies the system spooler and goes on to the full Run, where the page loop is.
 */
#include "platform/ui/PrintJob.h"

namespace tamo::ui {

namespace {

class SystemSpooler final : public PrintSpooler {};

}  // namespace

PrintResult PrintJob::Run(HDC dc, PrintJobInfo& info, UINT firstPage, UINT lastPage) const
{
    SystemSpooler spooler;
    return Run(dc, info, firstPage, lastPage, spooler);
}

PrintResult PrintJob::Run(HDC dc, PrintJobInfo& info, UINT firstPage, UINT lastPage,
                          PrintSpooler& spooler) const
{
    if (!dc)
        return PrintResult::NotStarted;
    DOCINFOW doc = {};
    doc.cbSize = sizeof(doc);
    doc.lpszDocName = m_documentName.c_str();
    doc.lpszOutput = m_output.empty() ? nullptr : m_output.c_str();
    if (spooler.StartDoc(dc, doc) <= 0)
        return PrintResult::NotStarted;

    info.BeginPrintJob(dc);
    bool cancelled = false;
    // A cancelled page still gets AfterPage and EndPage, so the calls stay paired; the loop then
    // ends before the next page.
    for (UINT page = firstPage; page <= lastPage && !cancelled; ++page) {
        spooler.StartPage(dc);
        info.BeforePage(page, dc);
        cancelled = !info.PrintPage(page, dc);
        info.AfterPage(page, dc);
        spooler.EndPage(dc);
        // Without this break ++page would wrap to 0, which is again <= lastPage, and the loop
        // would never end.
        if (page == 0xFFFFFFFF)
            break;  // lastPage at the top of the range
    }
    // Runs while the document is still open, before AbortDoc or EndDoc.
    info.EndPrintJob(dc, cancelled);
    if (cancelled) {
        spooler.AbortDoc(dc);
        return PrintResult::Aborted;
    }
    spooler.EndDoc(dc);
    return PrintResult::Printed;
}

PrintResult PrintJob::RunOnPrinter(const std::wstring& printerName, const DEVMODEW* devMode,
                                   PrintJobInfo& info, UINT firstPage, UINT lastPage) const
{
    HDC dc = ::CreateDCW(L"WINSPOOL", printerName.c_str(), nullptr, devMode);
    if (!dc)
        return PrintResult::NotStarted;
    const PrintResult result = Run(dc, info, firstPage, lastPage);
    ::DeleteDC(dc);
    return result;
}

}  // namespace tamo::ui
