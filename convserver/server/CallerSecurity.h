#pragma once
// Who may start and call the server: interactive users and administrators
// (and SYSTEM), nobody else, in the AppID's launch and access permissions
// and, for the service, which runs under an account other than its callers',
// in COM's access check on every call (CoInitializeSecurity). A local server
// runs as its caller and takes calls from that user (and SYSTEM) only.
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

// A self-relative security descriptor (owner and group the user this
// process runs as) granting `rights` to that user and SYSTEM only. Empty when
// the system cannot build it.
std::vector<BYTE> OwnUserDescriptor(DWORD rights);

// Process-wide COM security for a local server, which runs as the user who
// started it: only that user and SYSTEM may call it, however the machine's
// defaults are set. Packet authentication, identify level for the calls it
// makes. Call before any marshalling.
HRESULT InitializeLocalServerSecurity();

// Process-wide COM security for the service: the caller list above,
// packet authentication, impersonation allowed, dynamic cloaking. Call before any marshalling.
HRESULT InitializeServiceSecurity();

}  // namespace tamo::convserver
