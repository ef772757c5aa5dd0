#pragma once
// Benchmarks that start the screen-capture server: one runs per Wine prefix
// (its instance mutex), and it listens on a port of the system's choosing
// that it publishes in the session's notice, so other builds and programs on
// the machine never share it.
#include <winsock2.h>
#include <windows.h>

#include "remote/server/ScreenServerLauncher.h"
#include "remote/server/ScreenServerNotice.h"

namespace tamo::bench {

inline constexpr unsigned kServerSlotWaitMs = 120000;
inline constexpr unsigned kPublishedPortWaitMs = 30000;

// True once no screen server runs in this prefix; false after `timeoutMs`.
inline bool WaitForNoScreenServer(unsigned timeoutMs)
{
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, morvu::kScreenServerMutex);
        if (!mutex)
            return true;
        CloseHandle(mutex);
        if (GetTickCount64() >= deadline)
            return false;
        Sleep(100);
    }
}

// The port the started server published; 0 after `timeoutMs`.
inline int WaitForPublishedPort(unsigned timeoutMs)
{
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        if (const int port = morvu::ScreenServerNotice::Find().Port())
            return port;
        if (GetTickCount64() >= deadline)
            return 0;
        Sleep(50);
    }
}

}  // namespace tamo::bench
