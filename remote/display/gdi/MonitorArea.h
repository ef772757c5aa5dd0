#pragma once
// The monitor a window is on, its work area and flags; where the system
// cannot tell (no multi-monitor functions), the desktop window and the
// work area of the primary display stand in.

#include <windows.h>

namespace morvu {

class MonitorArea {
public:
    explicit MonitorArea(HWND window);

    const RECT& Monitor() const { return m_info.rcMonitor; }
    const RECT& WorkArea() const { return m_info.rcWork; }
    DWORD Flags() const { return m_info.dwFlags; }
    const MONITORINFO& Info() const { return m_info; }

private:
    bool FromMonitor(HWND window);
    void FromDesktop();

    MONITORINFO m_info{};
};

}  // namespace morvu
