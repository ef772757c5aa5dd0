#include "remote/server/ScreenServerLauncher.h"

#include <windows.h>

#include <vector>

namespace morvu {

std::string ScreenServerPath()
{
    constexpr DWORD kPathChars = 4096;
    char path[kPathChars];
    const DWORD length = GetModuleFileNameA(nullptr, path, kPathChars);
    if (length == 0 || length >= kPathChars)
        return std::string();
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of('\\') + 1) + kScreenServerFile;
}

}  // namespace morvu

namespace {

// Starts the module hidden; the process handle is handed out when asked for,
// else closed.
bool StartHidden(const std::string& modulePath, const char* arguments, HANDLE* processOut = nullptr)
{
    if (modulePath.empty())
        return false;
    std::string commandLine = "\"" + modulePath + "\"";
    if (arguments)
        commandLine += std::string(" ") + arguments;
    std::vector<char> writable(commandLine.begin(), commandLine.end());
    writable.push_back('\0');

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(modulePath.c_str(), writable.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW | DETACHED_PROCESS, nullptr, nullptr, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    if (processOut)
        *processOut = process.hProcess;
    else
        CloseHandle(process.hProcess);
    return true;
}

// Signalled while no start of our own module is under way.
HANDLE StartDoneEvent()
{
    static const HANDLE done = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    return done;
}

// Starts the module and waits, at most `waitMs`, until it listens or has
// ended (another instance runs, or it could not bind).
void StartAndWaitUntilListening(const std::string& modulePath, unsigned waitMs)
{
    // Whatever a module ended from outside left set would say "ready" early.
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, morvu::kScreenServerReadyEvent);
    if (ready)
        ResetEvent(ready);
    HANDLE process = nullptr;
    if (StartHidden(modulePath, nullptr, &process)) {
        if (ready) {
            const HANDLE either[] = {ready, process};
            WaitForMultipleObjects(2, either, FALSE, waitMs);
        }
        CloseHandle(process);
    }
    if (ready)
        CloseHandle(ready);
}

}  // namespace

void* ScreenServerStartDone()
{
    return StartDoneEvent();
}

void BeginScreenServerStart()
{
    ResetEvent(StartDoneEvent());
}

void RunScreenServerStart()
{
    StopScreenServer();
    StartAndWaitUntilListening(morvu::ScreenServerPath(), morvu::kScreenServerListenWaitMs);
    SetEvent(StartDoneEvent());
}

bool StartScreenServer(const std::string& modulePath)
{
    return StartHidden(modulePath, nullptr);
}

bool StartScreenServer()
{
    return StartScreenServer(morvu::ScreenServerPath());
}

bool StopScreenServer(const std::string& modulePath, unsigned waitMs)
{
    const ULONGLONG deadline = GetTickCount64() + waitMs;
    bool askedByProcess = false;
    for (;;) {
        HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, morvu::kScreenServerMutex);
        // No mutex of that name: no module runs (the common case at start-up,
        // which then costs nothing). A name taken by another kind of object
        // fails the same way: no module can be running under it either.
        if (!mutex)
            return true;
        CloseHandle(mutex);
        // The running module waits on its kill event; set it here rather
        // than through a "-kill" process. A module that has not yet made its
        // event (it is starting) is asked again at the next poll.
        HANDLE kill = OpenEventA(EVENT_MODIFY_STATE, FALSE, morvu::kScreenServerKillEvent);
        if (kill) {
            SetEvent(kill);
            CloseHandle(kill);
        } else if (!askedByProcess) {
            // A module without the event answers "-kill" only. The request
            // must be delivered before we return: a "-kill" process that
            // Wine starts late would otherwise end the server started next.
            askedByProcess = true;
            HANDLE killer = nullptr;
            if (StartHidden(modulePath, morvu::kScreenServerKillArgument, &killer)) {
                const ULONGLONG now = GetTickCount64();
                const DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
                const DWORD waited = WaitForSingleObject(killer, left);
                CloseHandle(killer);
                if (waited != WAIT_OBJECT_0)
                    return false;
            }
            continue;
        }
        if (GetTickCount64() >= deadline)
            return false;
        Sleep(morvu::kScreenServerPollMs);
    }
}

bool StopScreenServer()
{
    return StopScreenServer(morvu::ScreenServerPath(), morvu::kScreenServerStopWaitMs);
}
