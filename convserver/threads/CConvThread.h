#pragma once
// The base of every converter: a worker thread that turns one document into
// page image files and reports to the control object through five callbacks,
// in this order: printing once, converting once, progress any number of
// times, then either completion (once, after the page entries are final) or
// an error.
//
// Threads: Run and every callback run on the converter's thread; Cancel is
// called from the control object's thread and only sets a flag, which the
// converter reads between its steps and pages. GetPageCount and GetPageInfo
// are called from the completion callback on the converter's own thread.
#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "convserver/threads/CThreadBase.h"
#include "convserver/threads/CallerIdentity.h"

namespace tamo::convserver {

struct PageSize {
    LONG width = 0;
    LONG height = 0;
};

// What a converter is asked to do, as StartConvert received it.
struct ConvRequest {
    std::wstring documentPath;
    int imageType = 0;
    LONG maxImageBytes = 0;
    LONG width = 0;
    LONG height = 0;
    // Whom the document is opened as: the client of a service; null for a
    // local server, which runs as its client.
    std::shared_ptr<const CallerIdentity> caller;
    // A service's: the document as the control object opened it while
    // acting as the caller, held open (and undeletable) until the object
    // goes. A converter that can read a handle works from its own duplicate
    // of this one and never opens the path again.
    HANDLE document = INVALID_HANDLE_VALUE;
};

class CConvThread : public CThreadBase {
public:
    using Notify = std::function<void()>;
    using Progress = std::function<void(LONG current, LONG total)>;
    using Error = std::function<void(HRESULT code, const wchar_t* text)>;

    struct Callbacks {
        Notify printing;
        Notify converting;
        Progress progress;
        Notify complete;
        Error error;
    };

    explicit CConvThread(ConvRequest request);
    // Derived converters wait for their thread (Join) before their own
    // members go; the callbacks are emptied here in reverse order.
    ~CConvThread() override;

    // Bound once, after construction and before Start.
    void BindCallbacks(Callbacks callbacks) { m_callbacks = std::move(callbacks); }

    virtual bool IsBusy() const { return false; }
    virtual void Cancel() { m_cancelled.store(true); }
    virtual LONG GetPageCount() const = 0;
    // False when the page has no entry; the outputs are then untouched.
    virtual bool GetPageInfo(LONG index, std::wstring& path, std::wstring& title, PageSize& size) const = 0;

    const ConvRequest& Request() const { return m_request; }
    bool IsCancelled() const { return m_cancelled.load(); }

protected:
    void NotifyPrinting();
    void NotifyConverting();
    void NotifyProgress(LONG current, LONG total);
    void NotifyComplete();

    // Stores the failure and logs it (general failure); returns `code`. The
    // control object hears of it only through ReportConvError.
    HRESULT SetConvError(HRESULT code, const std::wstring& text);
    // Hands a stored failure (negative code) to the error callback.
    void ReportConvError();
    HRESULT ErrorCode() const { return m_errorCode; }
    const std::wstring& ErrorText() const { return m_errorText; }

private:
    ConvRequest m_request;
    Callbacks m_callbacks;
    std::atomic<bool> m_cancelled{false};
    // Written and read on the converter's own thread only.
    HRESULT m_errorCode = S_OK;
    std::wstring m_errorText;
};

}  // namespace tamo::convserver
