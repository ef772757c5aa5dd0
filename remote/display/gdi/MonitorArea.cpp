/*
 * Works out the monitor rectangle, work area and flags for a window once, in the constructor. The
 * multi-monitor functions are tried first, and the desktop's values replace them if a lookup or
 * call fails.
 */
#include "remote/display/gdi/MonitorArea.h"

#include "log/Logger.h"
#include "remote/display/gdi/RuntimeFunction.h"

namespace morvu {
namespace {

const Logger s_log = Logger::GetLogger("Morvu.Skylet");

using MonitorFromWindowFn = HMONITOR(WINAPI*)(HWND, DWORD);
using GetMonitorInfoFn = BOOL(WINAPI*)(HMONITOR, LPMONITORINFO);

}  // namespace

MonitorArea::MonitorArea(HWND window)
{
    if (!FromMonitor(window))
        FromDesktop();
}

bool MonitorArea::FromMonitor(HWND window)
{
    const RuntimeFunction monitorFromWindow("user32.dll", "MonitorFromWindow");
    const RuntimeFunction getMonitorInfo("user32.dll", "GetMonitorInfoA");
    if (!monitorFromWindow.Found() || !getMonitorInfo.Found())
        return false;
    // The nearest monitor is returned even for a window that lies off every screen.
    const HMONITOR monitor = monitorFromWindow.As<MonitorFromWindowFn>()(window, MONITOR_DEFAULTTONEAREST);
    if (!monitor)
        return false;
    m_info = MONITORINFO{};
    // GetMonitorInfo rejects a structure whose cbSize is not set beforehand.
    m_info.cbSize = sizeof m_info;
    if (getMonitorInfo.As<GetMonitorInfoFn>()(monitor, &m_info))
        return true;
    s_log.Severe() << "failed to get monitor info";
    return false;
}

void MonitorArea::FromDesktop()
{
    s_log.Info() << "using legacy fall-backs";
    // Starts afresh, since FromMonitor may have given up after touching m_info.
    m_info = MONITORINFO{};
    m_info.cbSize = sizeof m_info;
    ::GetWindowRect(::GetDesktopWindow(), &m_info.rcMonitor);
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &m_info.rcWork, 0);
    m_info.dwFlags = 0;
}

}  // namespace morvu
