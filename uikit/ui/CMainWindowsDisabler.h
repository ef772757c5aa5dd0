#pragma once
// Disables the main dialog and the preview bar for as long as it lives, so a
// long operation or a modal box cannot be re-entered from them; both are
// enabled again when it leaves its scope, also through an exception.
#include <windows.h>

class CMainWindowsDisabler {
public:
    CMainWindowsDisabler(HWND mainDialog, HWND previewBar);
    ~CMainWindowsDisabler();
    CMainWindowsDisabler(const CMainWindowsDisabler&) = delete;
    CMainWindowsDisabler& operator=(const CMainWindowsDisabler&) = delete;

private:
    HWND m_mainDialog;
    HWND m_previewBar;
};
