#pragma once
// Who may call the server when it runs as a service, under an account other
// than its callers': interactive users and administrators (and SYSTEM),
// nobody else. The same list guards COM's access check on every call
// (CoInitializeSecurity) and the AppID's launch and access permissions.
#include <windows.h>

#include <vector>

namespace tamo::convserver {

// COM's rights bits for the AppID's permission lists.
constexpr DWORD kComCallRights = COM_RIGHTS_EXECUTE | COM_RIGHTS_EXECUTE_LOCAL;
constexpr DWORD kComLaunchRights = COM_RIGHTS_EXECUTE | COM_RIGHTS_EXECUTE_LOCAL | COM_RIGHTS_ACTIVATE_LOCAL;

// A self-relative security descriptor (owner and group the administrators)
// granting `rights` to interactive users, administrators and SYSTEM only.
// Empty when the system cannot build it.
std::vector<BYTE> CallerDescriptor(DWORD rights);

// Process-wide COM security for the service: the caller list above,
// packet authentication, impersonation allowed, dynamic cloaking. Call before any marshalling.
HRESULT InitializeServiceSecurity();

}  // namespace tamo::convserver
