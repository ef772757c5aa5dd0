#pragma once
// Creating, configuring and deleting a Windows service in the service
// control manager. Each call opens and closes its own handles.
#include <windows.h>

#include <string>

namespace tamo::com {

struct ServiceDefinition {
    std::wstring name;
    std::wstring displayName;
    // The program and its arguments as one command line, quoted as needed.
    std::wstring commandLine;
    // Names of services this one needs, each followed by a NUL (the
    // manager's double-NUL list is completed here).
    std::wstring dependencies;
    // The account it runs under ("NT AUTHORITY\\LocalService"); empty for
    // LocalSystem.
    std::wstring account;
};

bool IsServiceInstalled(const std::wstring& name);
// An own-process service started on demand, with normal error control.
DWORD CreateOwnProcessService(const ServiceDefinition& definition);
// Stops a running service (waiting up to `stopTimeoutMs`) and deletes it;
// a missing service counts as deleted.
DWORD DeleteServiceIfInstalled(const std::wstring& name, DWORD stopTimeoutMs);
// Changes only the display name; an empty one is left as it is.
DWORD SetServiceDisplayName(const std::wstring& name, const std::wstring& displayName);
DWORD SetServiceDescription(const std::wstring& name, const std::wstring& description);
// Limits the service to these privileges (names, each followed by a NUL).
DWORD SetServiceRequiredPrivileges(const std::wstring& name, const std::wstring& privileges);

// A program path in quotes, as the service manager wants it.
std::wstring QuotedPath(const std::wstring& path);

}  // namespace tamo::com
