#include "convserver/convert/CConvWordThread.h"

#include <objidl.h>

#include <cstdio>
#include <stdexcept>

#include "convserver/convert/Automation.h"
#include "convserver/threads/CallerImpersonation.h"
#include "platform/ui/ComError.h"

namespace tamo::convserver {

namespace {

ui::ComPtr<IGlobalInterfaceTable> InterfaceTable()
{
    ui::ComPtr<IGlobalInterfaceTable> table;
    CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable,
                     reinterpret_cast<void**>(table.ReleaseAndGetAddressOf()));
    return table;
}

DWORD RegisterGlobal(IDispatch* object)
{
    DWORD cookie = 0;
    const ui::ComPtr<IGlobalInterfaceTable> table = InterfaceTable();
    if (!table || FAILED(table->RegisterInterfaceInGlobal(object, IID_IDispatch, &cookie)))
        throw std::runtime_error("Failed to serialize Word Document object");
    return cookie;
}

// Calls `member` on the object behind `cookie` and drops it from the table;
// every failure is swallowed.
void CallAndRevoke(DWORD& cookie, const wchar_t* member, std::initializer_list<ui::Variant> args)
{
    if (!cookie)
        return;
    const ui::ComPtr<IGlobalInterfaceTable> table = InterfaceTable();
    if (!table)
        return;
    ui::ComPtr<IDispatch> object;
    if (SUCCEEDED(table->GetInterfaceFromGlobal(cookie, IID_IDispatch,
                                                reinterpret_cast<void**>(object.ReleaseAndGetAddressOf())))) {
        try {
            CallMethod(object.Get(), member, args);
        } catch (...) {
        }
    }
    table->RevokeInterfaceFromGlobal(cookie);
    cookie = 0;
}

// Waits for a thread while dispatching this thread's messages, so that a
// call the thread makes into this apartment can be carried out. False when
// the thread still runs after `timeoutMs`.
bool WaitDispatching(HANDLE thread, DWORD timeoutMs)
{
    if (!thread)
        return true;
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        const ULONGLONG waited = GetTickCount64() - start;
        const DWORD left = timeoutMs == INFINITE ? INFINITE
                           : waited >= timeoutMs ? 0
                                                 : static_cast<DWORD>(timeoutMs - waited);
        const DWORD woken = MsgWaitForMultipleObjects(1, &thread, FALSE, left, QS_ALLINPUT);
        if (woken == WAIT_TIMEOUT)
            return false;
        if (woken != WAIT_OBJECT_0 + 1)
            return true;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

}  // namespace

CConvWordThread::CConvWordThread(ConvRequest request, PrintEnvironment environment, IPageImageSaver& saver,
                                 const wchar_t* progId, DWORD timeLimitMs)
    : CConvPrintThread(std::move(request), std::move(environment), saver), m_timeLimitMs(timeLimitMs)
{
    m_worker = std::make_unique<CWordPrintThread>(
        Request().documentPath, [this] { return IsCancelled(); }, Request().caller.get());
    m_application = std::make_unique<ApplicationJob>(ApplicationJob::LocalServerImage(progId), timeLimitMs);
    // Word is started as the caller and opens the document as the caller.
    CallerImpersonation asCaller(Request().caller.get());
    if (!asCaller.Acting())
        throw std::runtime_error("The server could not act as the caller to read the document.");
    try {
        ui::ComPtr<IDispatch> application;
        const HRESULT created = CreateAutomationObject(progId, application);
        m_application->AdoptStarted();
        if (FAILED(created) && m_application->TimedOut())
            throw ui::ComError(kTimedOut, TimeoutText());
        if (FAILED(created))
            throw std::runtime_error("Failed to create Word Application");
        m_applicationCookie = RegisterGlobal(application.Get());
        const ui::ComPtr<IDispatch> documents = GetObjectPath(application.Get(), {L"Documents"});
        // FileName, ConfirmConversions off, ReadOnly on, AddToRecentFiles
        // off; the six others left out.
        const ui::ComPtr<IDispatch> document =
            DispatchOf(CallMethod(documents.Get(), L"Open",
                                  {ui::Variant(Request().documentPath), ShortBool(false), ShortBool(true),
                                   ShortBool(false), MissingArgument(), MissingArgument(), MissingArgument(),
                                   MissingArgument(), MissingArgument(), MissingArgument()}));
        if (!document)
            ui::CheckHr(DISP_E_TYPEMISMATCH);
        m_documentCookie = RegisterGlobal(document.Get());
        IStream* stream = nullptr;
        if (FAILED(CoMarshalInterThreadInterfaceInStream(IID_IDispatch, document.Get(), &stream)))
            throw std::runtime_error("Failed to serialize Word Document object");
        m_worker->SetDocumentStream(stream);
    } catch (...) {
        CloseWordDocument();
        if (m_application->TimedOut())
            throw ui::ComError(kTimedOut, TimeoutText());
        throw;
    }
}

CConvWordThread::~CConvWordThread()
{
    Cancel();
    // No print step starts after this.
    Join();
    // A print call that outlasts its conversion is held by a hung word
    // processor: Close and Quit would wait for it until the time limit.
    if (!WaitDispatching(m_worker->Handle(), kPrintCallGraceMs))
        m_application->End();
    CloseWordDocument();
    WaitDispatching(m_worker->Handle(), INFINITE);
    m_worker.reset();
    m_application.reset();
}

std::wstring CConvWordThread::TimeoutText() const
{
    wchar_t text[96];
    std::swprintf(text, 96, L"Word did not finish the document within %lu s and was ended.",
                  static_cast<unsigned long>(m_timeLimitMs / 1000));
    return text;
}

void CConvWordThread::CloseWordDocument()
{
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    CallerImpersonation asCaller(Request().caller.get());
    // Without saving: SaveChanges 0, as VT_I2 for the document and VT_INT
    // for the application, the other two arguments left out.
    CallAndRevoke(m_documentCookie, L"Close", {ShortNumber(0), MissingArgument(), MissingArgument()});
    CallAndRevoke(m_applicationCookie, L"Quit", {IntNumber(0), MissingArgument(), MissingArgument()});
    if (SUCCEEDED(com))
        CoUninitialize();
}

DWORD CConvWordThread::ShellPrint()
{
    if (m_worker->IsAlive() || m_worker->ExitCode() != -1)
        return 0;
    if (!m_worker->Start()) {
        const DWORD error = GetLastError();
        return error != 0 ? error : ERROR_NOT_READY;
    }
    return 0;
}

bool CConvWordThread::TakePrintFailure(HRESULT& code, std::wstring& text)
{
    // Whatever the print call failed with once Word was ended, the cause is
    // the time limit.
    if (m_application->TimedOut()) {
        code = kTimedOut;
        text = TimeoutText();
        return true;
    }
    return m_worker->TakeFailure(code, text);
}

}  // namespace tamo::convserver
