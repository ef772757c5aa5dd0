/*
 * Connects the process to the service control dispatcher and carries one service from start to
 * stop. Run fills the shared state and blocks in the dispatcher, which calls ServiceMain on a
 * thread of its own. ServiceMain registers the control handler, runs the body and reports the
 * result, while a stop control reaches the body as WM_QUIT posted to its thread. State changes go
 * to the service manager through SetState.
 */
#include "platform/com/ServiceHost.h"

#include <objbase.h>

#include <mutex>
#include <utility>

namespace tamo::com {

namespace {

// The one service of the process; the dispatcher's callbacks carry no context
// of ours.
struct HostState {
    std::mutex mutex;
    std::wstring name;
    ServiceHost::Body body;
    ServiceHost::Logger logger;
    SERVICE_STATUS_HANDLE statusHandle = nullptr;
    SERVICE_STATUS status{};
    DWORD serviceThreadId = 0;
};

HostState& State()
{
    static HostState state;
    return state;
}

void Log(const std::wstring& text)
{
    if (State().logger)
        State().logger(text);
}

}  // namespace

DWORD ServiceHost::Run(const std::wstring& serviceName, Body body, Logger logger)
{
    HostState& state = State();
    state.name = serviceName;
    state.body = std::move(body);
    state.logger = std::move(logger);
    state.status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    state.status.dwCurrentState = SERVICE_STOPPED;
    state.status.dwControlsAccepted = SERVICE_ACCEPT_STOP;

    // The table ends with a null entry, and it takes a writable name, hence data() on the stored
    // copy.
    SERVICE_TABLE_ENTRYW table[] = {{state.name.data(), &ServiceHost::ServiceMain}, {nullptr, nullptr}};
    if (!::StartServiceCtrlDispatcherW(table))
        return ::GetLastError();
    return ERROR_SUCCESS;
}

void ServiceHost::ReportRunning()
{
    Log(L"Service started");
    SetState(SERVICE_RUNNING);
}

void ServiceHost::SetState(DWORD state, DWORD exitCode)
{
    HostState& host = State();
    std::lock_guard lock(host.mutex);
    host.status.dwCurrentState = state;
    host.status.dwWin32ExitCode = exitCode;
    // No control is accepted while the start is pending; the stop control is let in from the next
    // state on.
    host.status.dwControlsAccepted = state == SERVICE_START_PENDING ? 0 : SERVICE_ACCEPT_STOP;
    // Until the handler is registered there is no handle, and a state is only recorded.
    if (host.statusHandle)
        ::SetServiceStatus(host.statusHandle, &host.status);
}

void WINAPI ServiceHost::ServiceMain(DWORD, LPWSTR*)
{
    HostState& host = State();
    // Set before the handler is registered, since the handler posts to this thread id.
    host.serviceThreadId = ::GetCurrentThreadId();
    // The message queue must exist before the stop control can post to it.
    MSG message;
    ::PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);

    host.statusHandle =
        ::RegisterServiceCtrlHandlerExW(host.name.c_str(), &ServiceHost::ControlHandler, nullptr);
    if (!host.statusHandle) {
        Log(L"Handler not installed");
        return;
    }
    SetState(SERVICE_START_PENDING);

    // Stays E_FAIL when COM can't be initialised, so the service then stops with an error without
    // running the body.
    HRESULT result = E_FAIL;
    if (SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        result = host.body ? host.body() : S_OK;
        ::CoUninitialize();
    }
    // Stored first because SetState sends the whole structure. A body that returns E_FAIL is
    // reported as ERROR_SERVICE_SPECIFIC_ERROR with 0x80004005 as the specific code.
    host.status.dwServiceSpecificExitCode = static_cast<DWORD>(result);
    SetState(SERVICE_STOPPED, SUCCEEDED(result) ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR);
    Log(L"Service stopped");
}

DWORD WINAPI ServiceHost::ControlHandler(DWORD control, DWORD, LPVOID, LPVOID)
{
    HostState& host = State();
    switch (control) {
        case SERVICE_CONTROL_STOP:
        case SERVICE_CONTROL_SHUTDOWN:
            SetState(SERVICE_STOP_PENDING);
            ::PostThreadMessageW(host.serviceThreadId, WM_QUIT, 0, 0);
            return NO_ERROR;
        case SERVICE_CONTROL_INTERROGATE:
            SetState(host.status.dwCurrentState);
            return NO_ERROR;
        default:
            return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

}  // namespace tamo::com
