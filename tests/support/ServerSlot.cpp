/*
 * Polls for a named mutex to vanish or a server's port to appear. Both waits look before they
 * check the deadline, so a timeout of 0 still looks once.
 */
#include "tests/support/ServerSlot.h"

#include <winsock2.h>
#include <windows.h>

#include "remote/server/ScreenServerNotice.h"

namespace tamo::test {

namespace {

constexpr DWORD kPollMs = 50;

bool MutexExists(const char* name)
{
    HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, name);
    if (!mutex)
        return false;
    // An open handle keeps the mutex alive, so keeping this one would make the slot look taken for
    // good.
    CloseHandle(mutex);
    return true;
}

}  // namespace

bool WaitForServerSlot(const char* mutexName, unsigned timeoutMs)
{
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        if (!MutexExists(mutexName))
            return true;
        if (GetTickCount64() >= deadline)
            return false;
        Sleep(kPollMs);
    }
}

int WaitForScreenServerPort(unsigned timeoutMs, void* process)
{
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        if (const int port = morvu::ScreenServerNotice::Find().Port())
            return port;
        if (GetTickCount64() >= deadline)
            return 0;
        // This wait doubles as the poll's pause. The port may have appeared between the look above
        // and the process's end, hence one last look.
        if (process && WaitForSingleObject(static_cast<HANDLE>(process), kPollMs) == WAIT_OBJECT_0)
            return morvu::ScreenServerNotice::Find().Port();
        if (!process)
            Sleep(kPollMs);
    }
}

}  // namespace tamo::test
