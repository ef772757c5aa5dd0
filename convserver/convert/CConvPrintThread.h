#pragma once
// The converter that prints: the document's own application prints it to
// the virtual printer, whose spooler hook reports the job to the print-job
// listener; the finished PostScript spool file is rendered page by page into
// page images.
//
// Two limits span processes: the printer token (one running print
// conversion per port of the virtual printer) and the print lock (one
// conversion at a time switches the default printer and waits for its job
// to start). The user's default printer is given back as soon as the job has
// started.
//
// Threads: the listener calls the IPrintJobListener operations on its
// reader thread; they take m_lock, as do the converter thread's waits and
// page updates and GetPageInfo.
#include <windows.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "convserver/convert/CConvPDFThread.h"
#include "convserver/convert/CPrinterToken.h"
#include "convserver/convert/DefaultPrinterSwitch.h"
#include "convserver/convert/IPrintSystem.h"
#include "convserver/ghostscript/CGsDisplayHandler.h"
#include "convserver/output/PageFolder.h"
#include "convserver/output/PageImageOutput.h"
#include "convserver/printjob/CPrintNotifyListener.h"
#include "convserver/printjob/IPrintJobListener.h"
#include "convserver/convert/PageList.h"
#include "convserver/threads/CConvThread.h"

namespace tamo::convserver {

inline constexpr wchar_t kPrintLockName[] = L"Global\\ZephPrinterLock";

// The waits of one print conversion.
struct PrintTimeouts {
    DWORD tokenWaitMs = 30000;
    DWORD tokenPollMs = 200;
    // The print lock is held while the default printer is switched and the
    // job starts, so this covers both of those waits.
    DWORD lockWaitMs = 90000;
    DWORD startDocWaitMs = 30000;
    // The longest silence of the spooler hook while the job spools.
    DWORD spoolIdleMs = 30000;
    DWORD pollMs = 50;
    int defaultPrinterAttempts = 59;
    // The hidden print step's process may stay this long after the job has
    // ended (or failed) before it is ended; a cancel ends it at once.
    DWORD printVerbExitMs = 10000;
    DWORD defaultPrinterIntervalMs = 500;
};

// Everything a print conversion works with, so that tests can give their own.
struct PrintEnvironment {
    IPrintSystem* system = nullptr;
    CPrintNotifyListener* listener = nullptr;
    std::shared_ptr<CPrinterToken> token;
    std::wstring printerName;
    std::wstring printLockName = kPrintLockName;
    GhostscriptLocation ghostscript;
    PrintTimeouts timeouts;
};

// The server's own: the spooler, the process's listener, the machine's
// token (made on first use from the virtual printer's ports).
PrintEnvironment DefaultPrintEnvironment();

class CConvPrintThread : public CConvThread, public IPrintJobListener, private CGsDisplayHandler {
public:
    static constexpr HRESULT kPrintTimeout = static_cast<HRESULT>(0xC0040004);
    static constexpr HRESULT kGeneralFailure = static_cast<HRESULT>(0xC0040002);
    static constexpr HRESULT kRenderFailed = static_cast<HRESULT>(0x80040005);
    static constexpr int kRenderDpi = 150;
    // No document of more pages is converted: each page is a file on disk.
    static constexpr LONG kMaxPages = 2000;

    CConvPrintThread(ConvRequest request, PrintEnvironment environment,
                     IPageImageSaver& saver = DefaultPageSaver());
    // Waits for the thread; the page files, and a spool file still held, go.
    ~CConvPrintThread() override;

    LONG GetPageCount() const override;
    bool GetPageInfo(LONG index, std::wstring& path, std::wstring& title, PageSize& size) const override;

    void startDoc() override;
    void procDoc(LONG byteCount) override;
    void endDoc(const std::wstring& spoolFilePath) override;
    void abortDoc() override;
    void setFinishCallback(std::function<void()> callback) override;

protected:
    LONG Run() override;
    // The print step: asks the document's application to print it to the
    // default printer (the virtual printer by then). 0 when asked, otherwise
    // the system error code. A process it starts is kept, waited for and, if
    // need be, ended before the thread ends. Runs on the converter's thread.
    virtual DWORD ShellPrint();
    // Polled on the converter's thread while it waits for the job to start:
    // true, with the failure, once the print step is known to have failed,
    // so the wait ends at once.
    virtual bool TakePrintFailure(HRESULT& code, std::wstring& text);

private:
    enum class WaitEnd { Done, Cancelled, TimedOut, Aborted };
    enum class LockWait { Taken, Cancelled, TimedOut };

    void Convert();
    HRESULT PrintDocument();
    LockWait WaitForPrintLock(HANDLE mutex);
    HRESULT WaitPrintDone();
    HRESULT RenderSpoolFile();
    WaitEnd WaitForEndDoc();
    void RenderWithGhostscript(const std::wstring& spoolFile);
    // The spool file is deleted and forgotten.
    void DropSpoolFile();
    void StoreRenderFailure(const std::wstring& text);
    // Waits (bounded, cut short by Cancel) for the print step's process and
    // ends it when it is still there.
    void EndPrintProcess();

    int Page(int copies, int flush) override;
    int StdOut(const char* text, int length) override;
    int StdErr(const char* text, int length) override;
    // Stops the run on a cancel or once its time limit has passed.
    int Poll() override;

    PrintEnvironment m_env;
    IPageImageSaver& m_saver;
    PageTarget m_target;
    DefaultPrinterSwitch m_defaultPrinter;
    std::unique_ptr<PageFolder> m_folder;
    HANDLE m_printProcess = nullptr;

    mutable std::mutex m_lock;
    bool m_started = false;
    bool m_ended = false;
    bool m_aborted = false;
    DWORD m_idleMs = 0;
    std::wstring m_spoolFile;
    std::function<void()> m_finish;
    PageList m_pages;
    std::vector<int> m_rotations;
    int m_defaultRotation = -1;
    std::string m_interpreterErrors;
};

}  // namespace tamo::convserver
