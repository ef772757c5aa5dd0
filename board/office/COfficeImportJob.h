#pragma once
// One office import on a thread of its own: the conversion server turns the
// document into page images, and the job builds a board page from each.
//
// The job reaches its progress dialog only through window messages, and
// builds its pages on its own thread; the user-interface thread reads the
// results once Finished() is true. A job started with Launch keeps itself
// (and the dialog object it reports to) alive until its thread ends, so an
// owner that stops waiting for a hung server may let go of it safely.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "uikit/ui/CWorkerThread.h"
#include "board/model/BoardPage.h"
#include "board/stream/CApException.h"
#include "log/RefCounted.h"

struct IZephConvCtrl;
class CProgressDlg;

class COfficeImportJob : public CWorkerThread {
public:
    // Makes a new server object; the default one asks COM for
    // "ZephConvServer.ZephConvCtrl".
    using ServerFactory = std::function<HRESULT(IZephConvCtrl** server)>;

    static constexpr long kPageWidth = 1024;
    static constexpr long kPageHeight = 0;
    static constexpr long kMaxImageBytes = 153600;
    static constexpr DWORD kPollMs = 200;
    // The total shown while the server has not told one.
    static constexpr long kUnknownTotal = 10;
    // More pages than any document a lesson uses; a server that claims more
    // is not believed. The page files are far smaller than the budget the
    // server is given; these bound what a wrong one can make the job hold.
    static constexpr long kMaxPages = 5000;
    static constexpr uintmax_t kMaxPageFileBytes = uintmax_t{64} << 20;
    static constexpr uintmax_t kMaxTotalBytes = uintmax_t{512} << 20;

    COfficeImportJob(std::string path, std::shared_ptr<CProgressDlg> dialog, ServerFactory factory = {});
    ~COfficeImportJob() override;

    // Starts the thread; false when it cannot.
    static bool Launch(const std::shared_ptr<COfficeImportJob>& job);

    // True once the thread is done with the results below.
    bool Finished() const { return m_finished.load(std::memory_order_acquire); }
    // The bytes of each page image file, in page order. Pictures are decoded
    // on the thread that shows them: a picture object made in the job's
    // apartment would not draw once that apartment has ended.
    const std::vector<std::string>& PageFiles() const { return m_pageFiles; }
    bool Failed() const { return m_errorFlag; }
    const CApException& Error() const { return m_error; }

protected:
    DWORD Run() override;

private:
    DWORD Convert();
    void Poll(IZephConvCtrl* server, bool& cancelled);
    void ShowProgress(IZephConvCtrl* server);
    // Waits until the dialog's window exists; false when stopped first.
    bool WaitForDialog();
    void PostEnd(WPARAM command);

    std::string m_path;
    std::shared_ptr<CProgressDlg> m_dialog;
    ServerFactory m_factory;
    std::shared_ptr<COfficeImportJob> m_keepAlive;
    bool m_rangeSet = false;
    long m_total = 0;
    std::vector<std::string> m_pageFiles;
    bool m_errorFlag = false;
    CApException m_error{0, ""};
    std::atomic<bool> m_finished{false};
};
