#include "tests/support/ServerSlot.h"

#include <winsock2.h>
#include <windows.h>

namespace tamo::test {

namespace {

bool MutexExists(const char* name)
{
    HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, name);
    if (!mutex)
        return false;
    CloseHandle(mutex);
    return true;
}

// The server binds with exclusive use, so the probe does too.
bool PortFree(int port)
{
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return false;
    bool bound = false;
    const SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (probe != INVALID_SOCKET) {
        const BOOL exclusive = TRUE;
        setsockopt(probe, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                   sizeof exclusive);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<u_short>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bound = bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        closesocket(probe);
    }
    WSACleanup();
    return bound;
}

}  // namespace

bool WaitForServerSlot(const char* mutexName, int port, unsigned timeoutMs)
{
    constexpr DWORD kPollMs = 100;
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        if (!MutexExists(mutexName) && PortFree(port))
            return true;
        if (GetTickCount64() >= deadline)
            return false;
        Sleep(kPollMs);
    }
}

}  // namespace tamo::test
