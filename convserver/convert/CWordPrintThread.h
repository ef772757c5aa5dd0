#pragma once
// The worker that has the word processor print an open document: a
// multithreaded-apartment thread that takes the Document interface out of
// the stream it was marshalled into and calls PrintOut, the call being
// carried out on the apartment that opened the document.
//
// Threads: the owner sets the document stream before Start and reads the
// failure (TakeFailure) from any thread; the worker writes it under m_lock.
// The worker calls no converter callback.
#include <windows.h>
#include <objidl.h>

#include <functional>
#include <mutex>
#include <string>

#include "convserver/threads/CThreadBase.h"
#include "convserver/threads/CallerIdentity.h"

namespace tamo::convserver {

class CWordPrintThread : public CThreadBase {
public:
    static constexpr HRESULT kGeneralFailure = static_cast<HRESULT>(0xC0040002);

    // `isCancelled` is read once, before printing.
    // `caller` (null for a local server) outlives the thread.
    CWordPrintThread(std::wstring documentPath, std::function<bool()> isCancelled,
                     const CallerIdentity* caller = nullptr);
    // Waits for the thread; a stream never consumed is released.
    ~CWordPrintThread() override;

    // Takes over the stream that holds the marshalled Document interface.
    void SetDocumentStream(IStream* stream) { m_stream = stream; }
    // True once the worker has failed; gives its code and text the first
    // time only.
    bool TakeFailure(HRESULT& code, std::wstring& text);

protected:
    LONG Run() override;

private:
    HRESULT Fail(HRESULT code, const std::wstring& text);

    std::wstring m_documentPath;
    std::function<bool()> m_isCancelled;
    const CallerIdentity* m_caller;
    IStream* m_stream = nullptr;
    std::mutex m_lock;
    bool m_failed = false;
    bool m_failureTaken = false;
    HRESULT m_errorCode = S_OK;
    std::wstring m_errorText;
};

}  // namespace tamo::convserver
