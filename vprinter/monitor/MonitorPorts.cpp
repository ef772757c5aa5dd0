/*
 * Keeps the monitor's ports as registry keys below kMonitorPortsKey, where the existence of a key
 * is the whole record: Add creates it, Exists opens it and List enumerates. No copy is held in
 * memory, so each call sees the registry as it is at that moment. Names are passed on as given;
 * ReadPortName refuses the backslash that would address a deeper key.
 */
#include "vprinter/monitor/MonitorPorts.h"

#include "vprinter/common/PortName.h"

namespace tamo::vprinter {

DWORD MonitorPorts::Add(const std::wstring& name)
{
    HKEY ports = nullptr;
    // Creates the parent key when it is missing, so the first port needs no earlier setup.
    LSTATUS status = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kMonitorPortsKey, 0, nullptr, 0,
                                       KEY_CREATE_SUB_KEY, nullptr, &ports, nullptr);
    if (status != ERROR_SUCCESS)
        return static_cast<DWORD>(status);
    HKEY port = nullptr;
    DWORD disposition = 0;
    status = ::RegCreateKeyExW(ports, name.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &port, &disposition);
    ::RegCloseKey(ports);
    if (status != ERROR_SUCCESS)
        return static_cast<DWORD>(status);
    ::RegCloseKey(port);
    // The create call also succeeds on an existing key, so only the disposition tells a new port
    // from a duplicate.
    return disposition == REG_OPENED_EXISTING_KEY ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS;
}

DWORD MonitorPorts::Remove(const std::wstring& name)
{
    HKEY ports = nullptr;
    LSTATUS status = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMonitorPortsKey, 0, KEY_ALL_ACCESS, &ports);
    if (status != ERROR_SUCCESS)
        return ERROR_FILE_NOT_FOUND;
    // Deletes the port's key with whatever lies below it.
    status = ::RegDeleteTreeW(ports, name.c_str());
    ::RegCloseKey(ports);
    return static_cast<DWORD>(status);
}

bool MonitorPorts::Exists(const std::wstring& name)
{
    const std::wstring path = std::wstring(kMonitorPortsKey) + L"\\" + name;
    HKEY port = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &port) != ERROR_SUCCESS)
        return false;
    ::RegCloseKey(port);
    return true;
}

std::vector<std::wstring> MonitorPorts::List()
{
    std::vector<std::wstring> names;
    HKEY ports = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMonitorPortsKey, 0, KEY_READ, &ports) != ERROR_SUCCESS)
        return names;
    for (DWORD index = 0; index < kMaxMonitorPorts; ++index) {
        wchar_t name[kMaxPortNameChars + 1] = {};
        // In and out: the call replaces the buffer size with the name's length, so it is set anew
        // each round.
        DWORD chars = kMaxPortNameChars + 1;
        const LSTATUS status =
            ::RegEnumKeyExW(ports, index, name, &chars, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        // Longer names were not made by this monitor.
        if (status == ERROR_SUCCESS)
            names.emplace_back(name, chars);
    }
    ::RegCloseKey(ports);
    return names;
}

}  // namespace tamo::vprinter
