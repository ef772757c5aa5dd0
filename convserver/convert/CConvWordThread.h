#pragma once
// The converter for word-processor documents ("doc", "docx"): the print
// converter, with the print step done by the word processor itself. The
// word processor is started and the document opened read-only in the
// constructor, on the caller's apartment thread; a CWordPrintThread prints
// it to the default printer (the virtual printer by then) through the
// marshalled Document interface. Everything after the print is the print
// converter's.
//
// A worker that cannot be started, or that fails before the job reaches the
// spooler, ends the conversion at once with its failure instead of after the
// wait for the job.
//
// The word processor started for the conversion is held in a job with the
// conversion's time limit, from before its start to the converter's end:
// one that hangs while it opens or prints the document is ended at the
// limit and the conversion fails with the timeout. One still inside the
// print call when the conversion is over is ended then.
//
// Threads: construct and destroy on one COM apartment thread that
// dispatches messages (the server's), as the document's calls are carried
// out there. The document and application are closed from the destructor's
// thread through the global interface table, whichever apartment it is in.
#include <windows.h>

#include <memory>

#include "convserver/convert/CConvPrintThread.h"
#include "convserver/convert/CWordPrintThread.h"
#include "convserver/threads/ApplicationJob.h"

namespace tamo::convserver {

class CConvWordThread : public CConvPrintThread {
public:
    static constexpr wchar_t kProgId[] = L"Word.Application";
    // The server's timeout code, and the longest the word processor may take
    // from its start to the converter's end before it is ended.
    static constexpr HRESULT kTimedOut = kPrintTimeout;
    static constexpr DWORD kDefaultTimeLimitMs = 300000;
    // How long the print call may still run once the conversion is over.
    static constexpr DWORD kPrintCallGraceMs = 10000;

    // Throws std::runtime_error when the word processor cannot be started or
    // the document not handed to the worker, ui::ComError when opening fails
    // (with kTimedOut when the word processor was ended at the time limit).
    // `progId`: the application's class (tests give their own).
    CConvWordThread(ConvRequest request, PrintEnvironment environment,
                    IPageImageSaver& saver = DefaultPageSaver(), const wchar_t* progId = kProgId,
                    DWORD timeLimitMs = kDefaultTimeLimitMs);
    // Closes the document without saving and quits the word processor before
    // the converter's thread is stopped.
    ~CConvWordThread() override;

protected:
    DWORD ShellPrint() override;
    bool TakePrintFailure(HRESULT& code, std::wstring& text) override;

private:
    void CloseWordDocument();
    std::wstring TimeoutText() const;

    const DWORD m_timeLimitMs;
    // From before the word processor's start to the end of the destructor.
    std::unique_ptr<ApplicationJob> m_application;
    std::unique_ptr<CWordPrintThread> m_worker;
    // Global interface table cookies of the Application and the Document.
    DWORD m_applicationCookie = 0;
    DWORD m_documentCookie = 0;
};

}  // namespace tamo::convserver
