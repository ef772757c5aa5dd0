#pragma once
// Runs the process as a Windows service: hands one service main to the
// service control dispatcher, reports the service's states, and turns the
// stop control into WM_QUIT for the thread that runs the service's work.
#include <windows.h>

#include <functional>
#include <string>

namespace tamo::com {

class ServiceHost {
public:
    // The service's work, run on the dispatcher's service thread; it returns
    // when that thread receives WM_QUIT. Its result is the service's exit code.
    using Body = std::function<HRESULT()>;
    // Messages for the event log ("Service started", ...).
    using Logger = std::function<void(const std::wstring& text)>;

    // Blocks until the service has stopped; returns the dispatcher's error
    // (ERROR_SUCCESS when it ran).
    static DWORD Run(const std::wstring& serviceName, Body body, Logger logger);

    // Called by the body once it serves: reports the running state.
    static void ReportRunning();

private:
    static void WINAPI ServiceMain(DWORD argc, LPWSTR* argv);
    static DWORD WINAPI ControlHandler(DWORD control, DWORD type, LPVOID data, LPVOID context);
    static void SetState(DWORD state, DWORD exitCode = NO_ERROR);
};

}  // namespace tamo::com
