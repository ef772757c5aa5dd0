#pragma once
// The ports of the virtual monitor, kept as sub keys of the monitor's own key
// in the spooler's registry, where Wine's spooler looks up which monitor owns
// a port.
#include <windows.h>

#include <string>
#include <vector>

namespace tamo::vprinter {

inline constexpr wchar_t kMonitorPortsKey[] =
    L"System\\CurrentControlSet\\Control\\Print\\Monitors\\Virtual Monitor\\Ports";
// More ports than this are not listed.
constexpr DWORD kMaxMonitorPorts = 1000;

class MonitorPorts {
public:
    // ERROR_SUCCESS, ERROR_ALREADY_EXISTS or the registry's error.
    static DWORD Add(const std::wstring& name);
    // ERROR_SUCCESS, ERROR_FILE_NOT_FOUND or the registry's error.
    static DWORD Remove(const std::wstring& name);
    static bool Exists(const std::wstring& name);
    static std::vector<std::wstring> List();
};

}  // namespace tamo::vprinter
