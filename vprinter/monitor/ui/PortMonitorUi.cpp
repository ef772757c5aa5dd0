// corvelui.dll: the user-interface side of the virtual port monitor. Its
// ports are made by the installer only, so every dialog is declined.
#include <windows.h>
#include <winspool.h>
#include <winsplp.h>

namespace {

BOOL Declined()
{
    ::SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}

BOOL WINAPI AddPortUi(PCWSTR, HWND, PCWSTR, PWSTR* portName)
{
    if (portName)
        *portName = nullptr;
    return Declined();
}

BOOL WINAPI ConfigurePortUi(PCWSTR, HWND, PCWSTR)
{
    return Declined();
}

BOOL WINAPI DeletePortUi(PCWSTR, HWND, PCWSTR)
{
    return Declined();
}

MONITORUI g_monitorUi = {sizeof(MONITORUI), AddPortUi, ConfigurePortUi, DeletePortUi};

}  // namespace

extern "C" PMONITORUI WINAPI InitializePrintMonitorUI()
{
    return &g_monitorUi;
}
