#include "convserver/threads/CallerImpersonation.h"

namespace tamo::convserver {

CallerImpersonation::CallerImpersonation(const CallerIdentity* caller)
{
    if (!caller)
        return;
    // An identity the thread already acts as comes back afterwards.
    if (!::OpenThreadToken(::GetCurrentThread(), TOKEN_IMPERSONATE, TRUE, &m_previous))
        m_previous = nullptr;
    m_impersonating = ::SetThreadToken(nullptr, caller->Token()) != FALSE;
    m_acting = m_impersonating;
}

CallerImpersonation::~CallerImpersonation()
{
    if (m_impersonating)
        ::SetThreadToken(nullptr, m_previous);  // null: the thread is itself again
    if (m_previous)
        ::CloseHandle(m_previous);
}

}  // namespace tamo::convserver
