#pragma once
// The calling thread acts as a conversion's caller from construction to
// destruction (SetThreadToken, then back to what the thread was: itself, or
// an identity it acted as before). Without an identity (a
// local server) the thread stays itself and counts as acting. When the
// identity cannot be taken, Acting() is false: the caller's files must then
// not be touched, since the thread would open them with the server's rights.
#include <windows.h>

#include "convserver/threads/CallerIdentity.h"

namespace tamo::convserver {

// The failure text of a conversion whose thread could not act as its caller.
inline constexpr wchar_t kNotActingAsCallerText[] =
    L"The server could not act as the caller to read the document.";

class CallerImpersonation {
public:
    explicit CallerImpersonation(const CallerIdentity* caller);
    ~CallerImpersonation();
    CallerImpersonation(const CallerImpersonation&) = delete;
    CallerImpersonation& operator=(const CallerImpersonation&) = delete;

    bool Acting() const { return m_acting; }

private:
    bool m_acting = true;
    bool m_impersonating = false;
    HANDLE m_previous = nullptr;
};

}  // namespace tamo::convserver
