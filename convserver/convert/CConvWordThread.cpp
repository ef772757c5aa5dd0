#include "convserver/convert/CConvWordThread.h"

#include <objidl.h>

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
// call the thread makes into this apartment can be carried out.
void WaitDispatching(HANDLE thread)
{
    if (!thread)
        return;
    for (;;) {
        const DWORD woken = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT);
        if (woken != WAIT_OBJECT_0 + 1)
            return;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

}  // namespace

CConvWordThread::CConvWordThread(ConvRequest request, PrintEnvironment environment, IPageImageSaver& saver,
                                 const wchar_t* progId)
    : CConvPrintThread(std::move(request), std::move(environment), saver)
{
    m_worker = std::make_unique<CWordPrintThread>(
        Request().documentPath, [this] { return IsCancelled(); }, Request().caller.get());
    // Word is started as the caller and opens the document as the caller.
    CallerImpersonation asCaller(Request().caller.get());
    if (!asCaller.Acting())
        throw std::runtime_error("The server could not act as the caller to read the document.");
    try {
        ui::ComPtr<IDispatch> application;
        if (FAILED(CreateAutomationObject(progId, application)))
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
        throw;
    }
}

CConvWordThread::~CConvWordThread()
{
    Cancel();
    CloseWordDocument();
    // No print step may start while this part goes.
    Join();
    WaitDispatching(m_worker->Handle());
    m_worker.reset();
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
    return m_worker->TakeFailure(code, text);
}

}  // namespace tamo::convserver
