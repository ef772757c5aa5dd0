/*
 * Prints an open Word document from a thread of its own. The owner hands over the stream with the
 * marshalled interface and starts the thread; Run takes the interface out, asks once about
 * cancellation and calls PrintOut while acting as the caller. Fail records what went wrong under
 * the lock, and TakeFailure hands that record to the first asker. The stream must be set before
 * the thread starts, since Run fails on a null one.
 */
#include "convserver/convert/CWordPrintThread.h"

#include <utility>

#include "convserver/convert/Automation.h"
#include "convserver/server/EventLog.h"
#include "convserver/threads/CallerImpersonation.h"
#include "convserver/threads/ErrorText.h"
#include "platform/ui/ComError.h"

namespace tamo::convserver {

CWordPrintThread::CWordPrintThread(std::wstring documentPath, std::function<bool()> isCancelled,
                                   const CallerIdentity* caller)
    : m_documentPath(std::move(documentPath)), m_isCancelled(std::move(isCancelled)), m_caller(caller)
{}

CWordPrintThread::~CWordPrintThread()
{
    // Joined first, so that Run can no longer be taking the stream when a leftover one is released
    // below.
    Join();
    if (m_stream)
        m_stream->Release();
}

bool CWordPrintThread::TakeFailure(HRESULT& code, std::wstring& text)
{
    std::lock_guard hold(m_lock);
    if (!m_failed || m_failureTaken)
        return false;
    m_failureTaken = true;
    code = m_errorCode;
    text = m_errorText;
    return true;
}

HRESULT CWordPrintThread::Fail(HRESULT code, const std::wstring& text)
{
    {
        std::lock_guard hold(m_lock);
        m_failed = true;
        m_errorCode = code;
        m_errorText = text;
    }
    // Reported after the lock is dropped, so that TakeFailure does not wait for the event log.
    ReportServerEvent(text, kEventGeneralFailure, EventType::Error);
    return code;
}

LONG CWordPrintThread::Run()
{
    // Tested before COM is initialised, so this exit needs no CoUninitialize.
    if (!m_stream) {
        Fail(E_FAIL, L"Word document stream object is empty");
        return E_FAIL;
    }
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(com)) {
        Fail(com, L"CoInitializeEx Failed");
        return com;
    }
    HRESULT result = S_OK;
    // Word was started as the caller and takes calls from it only.
    CallerImpersonation asCaller(m_caller);
    if (!asCaller.Acting()) {
        CoUninitialize();
        return Fail(E_ACCESSDENIED, kNotActingAsCallerText);
    }
    try {
        // Declared inside the try block, so that the interface is released before CoUninitialize,
        // also when PrintOut throws.
        ui::ComPtr<IDispatch> document;
        // The member is cleared first because the call below releases the stream even when it
        // fails; the destructor must not release it again.
        IStream* stream = std::exchange(m_stream, nullptr);
        const HRESULT unmarshalled = CoGetInterfaceAndReleaseStream(
            stream, IID_IDispatch, reinterpret_cast<void**>(document.ReleaseAndGetAddressOf()));
        if (FAILED(unmarshalled)) {
            // A cancelled print skips both branches and returns S_OK with no failure recorded.
            result = Fail(unmarshalled, L"Unmarshal Word doc object failed");
        } else if (!m_isCancelled || !m_isCancelled()) {
            // Eighteen arguments: Background off (the call returns once the
            // job is spooled), the other seventeen left out.
            CallMethod(document.Get(), L"PrintOut",
                       {ShortBool(false), MissingArgument(), MissingArgument(), MissingArgument(),
                        MissingArgument(), MissingArgument(), MissingArgument(), MissingArgument(),
                        MissingArgument(), MissingArgument(), MissingArgument(), MissingArgument(),
                        MissingArgument(), MissingArgument(), MissingArgument(), MissingArgument(),
                        MissingArgument(), MissingArgument()});
        }
    } catch (const ui::ComError& error) {
        // The recorded code is the general one, while the thread's result carries the COM error
        // itself.
        Fail(kGeneralFailure, ComErrorText(error.Code()));
        result = error.Code();
    } catch (...) {
        Fail(kGeneralFailure, L"System Failure(access violation)");
        result = E_ABORT;
    }
    CoUninitialize();
    return result;
}

}  // namespace tamo::convserver
