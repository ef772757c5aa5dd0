#pragma once
// Inside a CallerImpersonation: the thread acts as the server again (for the
// server's own files: page images, scratch folders) until destruction, and
// then as the caller once more. Does nothing on a thread that acts as itself.
#include <windows.h>

namespace tamo::convserver {

class ServerSelfScope {
public:
    ServerSelfScope();
    ~ServerSelfScope();
    ServerSelfScope(const ServerSelfScope&) = delete;
    ServerSelfScope& operator=(const ServerSelfScope&) = delete;

private:
    HANDLE m_callerToken = nullptr;
};

}  // namespace tamo::convserver
