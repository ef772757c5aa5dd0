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
// Threads: construct and destroy on one COM apartment thread that
// dispatches messages (the server's), as the document's calls are carried
// out there. The document and application are closed from the destructor's
// thread through the global interface table, whichever apartment it is in.
#include <windows.h>

#include <memory>

#include "convserver/convert/CConvPrintThread.h"
#include "convserver/convert/CWordPrintThread.h"

namespace tamo::convserver {

class CConvWordThread : public CConvPrintThread {
public:
    static constexpr wchar_t kProgId[] = L"Word.Application";

    // Throws std::runtime_error when the word processor cannot be started or
    // the document not handed to the worker, ui::ComError when opening fails.
    CConvWordThread(ConvRequest request, PrintEnvironment environment,
                    IPageImageSaver& saver = DefaultPageSaver(), const wchar_t* progId = kProgId);
    // Closes the document without saving and quits the word processor before
    // the converter's thread is stopped.
    ~CConvWordThread() override;

protected:
    DWORD ShellPrint() override;
    bool TakePrintFailure(HRESULT& code, std::wstring& text) override;

private:
    void CloseWordDocument();

    std::unique_ptr<CWordPrintThread> m_worker;
    // Global interface table cookies of the Application and the Document.
    DWORD m_applicationCookie = 0;
    DWORD m_documentCookie = 0;
};

}  // namespace tamo::convserver
