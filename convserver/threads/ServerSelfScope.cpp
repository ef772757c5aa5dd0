/*
 * Sets the thread's impersonation token aside and puts it back at the end; without a token the
 * open fails and nothing is changed.
 */
#include "convserver/threads/ServerSelfScope.h"

namespace tamo::convserver {

ServerSelfScope::ServerSelfScope()
{
    if (::OpenThreadToken(::GetCurrentThread(), TOKEN_IMPERSONATE, TRUE, &m_callerToken))
        ::RevertToSelf();
    else
        m_callerToken = nullptr;
}

ServerSelfScope::~ServerSelfScope()
{
    if (!m_callerToken)
        return;
    ::SetThreadToken(nullptr, m_callerToken);
    ::CloseHandle(m_callerToken);
}

}  // namespace tamo::convserver
