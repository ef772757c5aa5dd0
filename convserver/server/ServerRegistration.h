#pragma once
// What "RegServer", "UnregServer" and "Service" write to and remove from the
// registry and the service manager. Classes go under
// HKEY_LOCAL_MACHINE\Software\Classes, where every COM activation looks.
#include <windows.h>

#include <string>

namespace tamo::convserver {

struct ServerIdentity {
    std::wstring modulePath;
    std::wstring serviceName;
    // Texts of the service's configuration (empty leaves the name as it is).
    std::wstring serviceDisplayName;
    std::wstring serviceDescription;
};

enum class RegistrationKind {
    LocalServer = 1,
    Service,
};

// S_OK or the failure of the first step that failed.
HRESULT RegisterServer(const ServerIdentity& identity, RegistrationKind kind);
HRESULT UnregisterServer(const ServerIdentity& identity);

// The AppID key of the server as a running server reads it: ERROR_SUCCESS
// and whether it names a service, or the registry's error.
LSTATUS ReadAppIdServiceName(std::wstring& serviceName);

}  // namespace tamo::convserver
