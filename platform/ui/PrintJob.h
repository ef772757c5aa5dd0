#pragma once
// The print-job runner: one document on a printer device context, page by
// page, on the calling thread.
//
//   StartDoc; for each page: StartPage, BeforePage, PrintPage, AfterPage,
//   EndPage; EndDoc - or AbortDoc when a page failed (the pages after it are
//   not printed).
#include <windows.h>

#include <string>

namespace tamo::ui {

// What a print job asks of the one who prints.
class PrintJobInfo {
public:
    virtual void BeginPrintJob(HDC) {}
    virtual void EndPrintJob(HDC, bool /*aborted*/) {}
    virtual void BeforePage(UINT /*page*/, HDC) {}
    // False cancels the job.
    virtual bool PrintPage(UINT page, HDC dc) = 0;
    virtual void AfterPage(UINT /*page*/, HDC) {}

protected:
    ~PrintJobInfo() = default;
};

// The spooler calls of a job, so that a job can run against a device context
// that has no spooler behind it (a memory or metafile DC in a test).
class PrintSpooler {
public:
    virtual int StartDoc(HDC dc, const DOCINFOW& info) { return ::StartDocW(dc, &info); }
    virtual int StartPage(HDC dc) { return ::StartPage(dc); }
    virtual int EndPage(HDC dc) { return ::EndPage(dc); }
    virtual int EndDoc(HDC dc) { return ::EndDoc(dc); }
    virtual int AbortDoc(HDC dc) { return ::AbortDoc(dc); }

protected:
    ~PrintSpooler() = default;
};

enum class PrintResult { Printed, Aborted, NotStarted };

class PrintJob {
public:
    // `output` is the port to print to ("FILE:") or empty for the printer's own.
    PrintJob(std::wstring documentName, std::wstring output = {})
        : m_documentName(std::move(documentName)), m_output(std::move(output))
    {}

    // Prints pages `firstPage` to `lastPage` (inclusive) on `dc`, which stays
    // the caller's.
    PrintResult Run(HDC dc, PrintJobInfo& info, UINT firstPage, UINT lastPage, PrintSpooler& spooler) const;
    PrintResult Run(HDC dc, PrintJobInfo& info, UINT firstPage, UINT lastPage) const;

    // Makes a device context for the printer `printerName` with `devMode` (may be
    // null), prints on it and deletes it. NotStarted when no DC can be made.
    PrintResult RunOnPrinter(const std::wstring& printerName, const DEVMODEW* devMode, PrintJobInfo& info,
                             UINT firstPage, UINT lastPage) const;

private:
    std::wstring m_documentName;
    std::wstring m_output;
};

}  // namespace tamo::ui
