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

}  // namespace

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
    // The kill request must be delivered before we return: a "-kill" process
    // that Wine starts late would otherwise end the server started next.
    HANDLE killer = nullptr;
    if (StartHidden(modulePath, morvu::kScreenServerKillArgument, &killer)) {
        const DWORD waited = WaitForSingleObject(killer, waitMs);
        CloseHandle(killer);
        if (waited != WAIT_OBJECT_0)
            return false;
    }
    for (;;) {
        HANDLE mutex = CreateMutexA(nullptr, FALSE, morvu::kScreenServerMutex);
        // No handle at all means the name is taken by something that is not
        // the module's mutex (another kind of object): waiting would not
        // change that, so there is nothing of ours left to wait for.
        if (!mutex)
            return true;
        const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
        CloseHandle(mutex);
        if (!existed)
            return true;
        if (GetTickCount64() >= deadline)
            return false;
        Sleep(morvu::kScreenServerPollMs);
    }
}

bool StopScreenServer()
{
    return StopScreenServer(morvu::ScreenServerPath(), morvu::kScreenServerStopWaitMs);
}
