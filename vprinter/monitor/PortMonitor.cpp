// corvelmon.dll: the port monitor of the virtual printer. The spooler hands
// it the print data of every job on one of its ports, and it passes the data
// on to the spooler hook (spooltap.dll). Its configuration interface adds and
// deletes ports ("AddPort", "DeletePort" with the port name).
#include <windows.h>
#include <winspool.h>
#include <winsplp.h>

#include <cstring>
#include <cwchar>
#include <new>
#include <string>
#include <vector>

#include "vprinter/common/PortName.h"
#include "vprinter/monitor/MonitorPorts.h"
#include "vprinter/monitor/SpoolTapLink.h"

namespace tamo::vprinter {

namespace {

constexpr wchar_t kMonitorName[] = L"Virtual Monitor";
constexpr wchar_t kMonitorUiLibrary[] = L"corvelui.dll";
constexpr wchar_t kPortDescription[] = L"Virtual Printer Port";

// State of one open port, allocated by OpenPort and freed by ClosePort. `inDoc` is true between
// StartDocPort and EndDocPort, and implies that the hook is loaded.
struct PortHandle {
    std::wstring name;
    DWORD job = 0;
    bool inDoc = false;
};

// Holds the access the configuration interface was opened with, from XcvOpenPort until
// XcvClosePort.
struct XcvHandle {
    ACCESS_MASK access = 0;
};

// Copies unit by unit, which is enough because ReadPortName refuses surrogates.
std::wstring ToWide(const std::u16string& text)
{
    return std::wstring(text.begin(), text.end());
}

BOOL Fail(DWORD error)
{
    ::SetLastError(error);
    return FALSE;
}

// Fills `buffer` with one entry per port at `level` (1 or 2): the structures
// first, their strings behind them.
BOOL WINAPI EnumPorts(HANDLE, LPWSTR, DWORD level, LPBYTE buffer, DWORD bufferBytes, LPDWORD needed,
                      LPDWORD returned)
{
    if (level != 1 && level != 2)
        return Fail(ERROR_INVALID_LEVEL);
    if (!needed || !returned)
        return Fail(ERROR_INVALID_PARAMETER);
    try {
        const std::vector<std::wstring> ports = MonitorPorts::List();
        const size_t entryBytes = level == 1 ? sizeof(PORT_INFO_1W) : sizeof(PORT_INFO_2W);
        // For one port "Port1" at level 1 in a 64-bit process this gives 8 bytes of structure and
        // 12 of text, 20 in all. Level 2 adds the monitor name and the description for each port;
        // their sizeof already counts the terminator.
        size_t total = entryBytes * ports.size();
        for (const std::wstring& port : ports) {
            total += (port.size() + 1) * sizeof(wchar_t);
            if (level == 2)
                total += sizeof(kMonitorName) + sizeof(kPortDescription);
        }
        *needed = static_cast<DWORD>(total);
        *returned = 0;
        // The needed size is already stored, so the caller can allocate that much and call again.
        if (!buffer || bufferBytes < total)
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        // Strings are filled from the end of the needed size downwards; after the last port this
        // pointer rests right behind the array of structures.
        BYTE* strings = buffer + total;
        auto place = [&strings](const wchar_t* text, size_t chars) {
            strings -= (chars + 1) * sizeof(wchar_t);
            std::wmemcpy(reinterpret_cast<wchar_t*>(strings), text, chars + 1);
            return reinterpret_cast<wchar_t*>(strings);
        };
        for (size_t i = 0; i < ports.size(); ++i) {
            wchar_t* name = place(ports[i].c_str(), ports[i].size());
            if (level == 1) {
                reinterpret_cast<PORT_INFO_1W*>(buffer)[i].pName = name;
            } else {
                PORT_INFO_2W& info = reinterpret_cast<PORT_INFO_2W*>(buffer)[i];
                info.pPortName = name;
                info.pMonitorName = place(kMonitorName, std::wcslen(kMonitorName));
                info.pDescription = place(kPortDescription, std::wcslen(kPortDescription));
                info.fPortType = PORT_TYPE_WRITE;
                info.Reserved = 0;
            }
        }
        *returned = static_cast<DWORD>(ports.size());
        return TRUE;
    } catch (...) {
        // An exception must not leave a function the spooler calls, so it becomes an error code.
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

BOOL WINAPI OpenPort(HANDLE, LPWSTR name, PHANDLE handle)
{
    if (!name || !handle)
        return Fail(ERROR_INVALID_PARAMETER);
    try {
        // The registry decides, so a port added since the monitor was loaded can be opened at
        // once.
        if (!MonitorPorts::Exists(name))
            return Fail(ERROR_UNKNOWN_PORT);
        auto* port = new PortHandle;
        port->name = name;
        *handle = port;
        return TRUE;
    } catch (...) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

BOOL WINAPI StartDocPort(HANDLE handle, LPWSTR, DWORD job, DWORD, LPBYTE)
{
    auto* port = static_cast<PortHandle*>(handle);
    if (!port)
        return Fail(ERROR_INVALID_HANDLE);
    // Without the hook the job would vanish: the spooler hears of it.
    SpoolTapLink* tap = SpoolTapLink::Get();
    if (!tap)
        return FALSE;
    // Set only once the hook is known to be loaded; WritePort, EndDocPort and ClosePort rely on
    // this and use Get's result directly.
    port->job = job;
    port->inDoc = true;
    tap->StartDoc(job);
    return TRUE;
}

BOOL WINAPI WritePort(HANDLE handle, LPBYTE data, DWORD bytes, LPDWORD written)
{
    auto* port = static_cast<PortHandle*>(handle);
    if (!port || !written)
        return Fail(ERROR_INVALID_PARAMETER);
    *written = 0;
    if (!port->inDoc)
        return Fail(ERROR_INVALID_PARAMETER);
    if (bytes > 0 && data)
        SpoolTapLink::Get()->ProcDoc(port->job, data, bytes);
    *written = bytes;
    return TRUE;
}

// Reports zero bytes and refuses: the port only takes data, as PORT_TYPE_WRITE tells in EnumPorts.
BOOL WINAPI ReadPort(HANDLE, LPBYTE, DWORD, LPDWORD read)
{
    if (read)
        *read = 0;
    return Fail(ERROR_NOT_SUPPORTED);
}

BOOL WINAPI EndDocPort(HANDLE handle)
{
    auto* port = static_cast<PortHandle*>(handle);
    if (!port)
        return Fail(ERROR_INVALID_HANDLE);
    if (port->inDoc) {
        // Cleared so that a second EndDocPort or the later ClosePort does not report the end
        // again.
        port->inDoc = false;
        SpoolTapLink::Get()->EndDoc(port->job);
    }
    return TRUE;
}

BOOL WINAPI ClosePort(HANDLE handle)
{
    auto* port = static_cast<PortHandle*>(handle);
    if (!port)
        return Fail(ERROR_INVALID_HANDLE);
    // A job the spooler never ended still reaches its end at the hook.
    if (port->inDoc)
        SpoolTapLink::Get()->EndDoc(port->job);
    delete port;
    return TRUE;
}

// Makes a handle that remembers the access asked for; XcvDataPort compares it before changing
// ports.
BOOL WINAPI XcvOpenPort(HANDLE, LPCWSTR, ACCESS_MASK access, PHANDLE handle)
{
    if (!handle)
        return Fail(ERROR_INVALID_PARAMETER);
    auto* xcv = new (std::nothrow) XcvHandle;
    if (!xcv)
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    xcv->access = access;
    *handle = xcv;
    return TRUE;
}

// Answers a configuration command. Unlike the port functions it returns the error code itself and
// does not use SetLastError. "MonitorUI" needs no administration right, as it only names the
// library with the dialogs.
DWORD WINAPI XcvDataPort(HANDLE handle, LPCWSTR command, PBYTE input, DWORD inputBytes, PBYTE output,
                         DWORD outputBytes, PDWORD outputNeeded)
{
    auto* xcv = static_cast<XcvHandle*>(handle);
    if (!xcv || !command)
        return ERROR_INVALID_PARAMETER;
    try {
        if (std::wcscmp(command, L"MonitorUI") == 0) {
            // Counts the terminator: 13 characters of two bytes, 26 in all.
            const DWORD bytes = sizeof(kMonitorUiLibrary);
            if (outputNeeded)
                *outputNeeded = bytes;
            if (!output || outputBytes < bytes)
                return ERROR_INSUFFICIENT_BUFFER;
            std::memcpy(output, kMonitorUiLibrary, bytes);
            return ERROR_SUCCESS;
        }
        const bool add = std::wcscmp(command, L"AddPort") == 0;
        if (!add && std::wcscmp(command, L"DeletePort") != 0)
            return ERROR_INVALID_PARAMETER;
        // Only a caller that opened the interface for administration changes ports.
        if ((xcv->access & SERVER_ACCESS_ADMINISTER) != SERVER_ACCESS_ADMINISTER)
            return ERROR_ACCESS_DENIED;
        // Parsed after the access check; a null input or an odd length throws PortNameError,
        // answered below as an invalid parameter.
        const std::wstring name = ToWide(ReadPortName(input, inputBytes));
        return add ? MonitorPorts::Add(name) : MonitorPorts::Remove(name);
    } catch (const PortNameError&) {
        return ERROR_INVALID_PARAMETER;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

BOOL WINAPI XcvClosePort(HANDLE handle)
{
    delete static_cast<XcvHandle*>(handle);
    return TRUE;
}

// Nothing to release: the function table is static and the hook stays loaded.
VOID WINAPI Shutdown(HANDLE) {}

// Fills the table through which the spooler reaches the functions above; entries not set here stay
// null.
MONITOR2 MakeMonitor()
{
    MONITOR2 monitor = {};
    monitor.cbSize = sizeof(MONITOR2);
    monitor.pfnEnumPorts = EnumPorts;
    monitor.pfnOpenPort = OpenPort;
    monitor.pfnStartDocPort = StartDocPort;
    monitor.pfnWritePort = WritePort;
    monitor.pfnReadPort = ReadPort;
    monitor.pfnEndDocPort = EndDocPort;
    monitor.pfnClosePort = ClosePort;
    monitor.pfnXcvOpenPort = XcvOpenPort;
    monitor.pfnXcvDataPort = XcvDataPort;
    monitor.pfnXcvClosePort = XcvClosePort;
    monitor.pfnShutdown = Shutdown;
    return monitor;
}

MONITOR2 g_monitor = MakeMonitor();

}  // namespace

}  // namespace tamo::vprinter

// The entry point the spooler looks up by name. The handle it receives is just the table's
// address: EnumPorts, OpenPort, XcvOpenPort and Shutdown ignore it, as the monitor keeps no state
// per instance.
extern "C" LPMONITOR2 WINAPI InitializePrintMonitor2(PMONITORINIT, PHANDLE monitor)
{
    if (monitor)
        *monitor = &tamo::vprinter::g_monitor;
    return &tamo::vprinter::g_monitor;
}
