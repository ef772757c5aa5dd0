#pragma once
// Benchmarks that start the screen-capture server share its loopback port
// with the tests (and other builds) on the same machine: they wait until it
// is free before starting theirs.
#include <winsock2.h>
#include <windows.h>

namespace tamo::bench {

// True once the port can be bound on 127.0.0.1 as the server binds it;
// false after `timeoutMs`. Winsock must be started.
inline bool WaitForFreePort(int port, unsigned timeoutMs)
{
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        const SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        bool bound = false;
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
        if (bound)
            return true;
        if (GetTickCount64() >= deadline)
            return false;
        Sleep(100);
    }
}

inline constexpr unsigned kFreePortWaitMs = 120000;

}  // namespace tamo::bench
