/*
 * Disables two windows on construction and enables them on destruction; either handle may be null
 * and is then left out.
 */
#include "uikit/ui/CMainWindowsDisabler.h"

CMainWindowsDisabler::CMainWindowsDisabler(HWND mainDialog, HWND previewBar)
    : m_mainDialog(mainDialog), m_previewBar(previewBar)
{
    if (m_mainDialog)
        EnableWindow(m_mainDialog, FALSE);
    if (m_previewBar)
        EnableWindow(m_previewBar, FALSE);
}

CMainWindowsDisabler::~CMainWindowsDisabler()
{
    // The window may have been destroyed in the meantime.
    if (m_mainDialog && IsWindow(m_mainDialog))
        EnableWindow(m_mainDialog, TRUE);
    if (m_previewBar && IsWindow(m_previewBar))
        EnableWindow(m_previewBar, TRUE);
}
