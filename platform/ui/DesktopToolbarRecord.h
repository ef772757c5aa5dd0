#pragma once
// The record of a desktop toolbar (an appbar) the program has registered with
// the shell. The shell reserves a toolbar's screen edge until the toolbar
// removes itself; Wine's desktop keeps the reservation even after the
// toolbar's process has died, so the next start would dock off the edge. Each
// toolbar records its window under the user's key while it is registered, and
// a start removes what a crashed or killed run left behind.
#include <windows.h>

namespace tamo::ui {

class DesktopToolbarRecord {
public:
    // `role` names the toolbar in the record (one value per toolbar).
    explicit DesktopToolbarRecord(const wchar_t* role) : m_role(role) {}

    // After ABM_NEW succeeded for the window.
    void Registered(HWND window) const;
    // After ABM_REMOVE.
    void Removed() const;

    // At start, before any toolbar of this run registers: removes every
    // recorded toolbar whose window is gone (or whose handle is now one of
    // this process's own windows) and clears the record.
    static void RemoveLeftovers();

private:
    const wchar_t* m_role;
};

}  // namespace tamo::ui
