/*
 * Captures a COM client's token by impersonating the client just long enough to open it, and
 * closes it when the last shared reference goes.
 */
#include "convserver/threads/CallerIdentity.h"

#include <objbase.h>

namespace tamo::convserver {

CallerIdentity::CallerIdentity(HANDLE token) : m_token(token) {}

CallerIdentity::~CallerIdentity()
{
    if (m_token)
        ::CloseHandle(m_token);
}

std::shared_ptr<const CallerIdentity> CallerIdentity::OfComCaller(HRESULT& result)
{
    result = ::CoImpersonateClient();
    if (FAILED(result))
        return nullptr;
    HANDLE token = nullptr;
    // Opened with the server's own rights: the caller need not grant them.
    const BOOL opened =
        ::OpenThreadToken(::GetCurrentThread(), TOKEN_IMPERSONATE | TOKEN_QUERY, TRUE, &token);
    // Read before CoRevertToSelf, which could overwrite the thread's last error.
    const DWORD error = ::GetLastError();
    ::CoRevertToSelf();
    if (!opened) {
        result = HRESULT_FROM_WIN32(error);
        return nullptr;
    }
    result = S_OK;
    return std::make_shared<const CallerIdentity>(token);
}

}  // namespace tamo::convserver
