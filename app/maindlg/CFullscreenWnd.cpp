/*
 * Describes the popup's window class and creates the window at the primary monitor's size.
 */
#include "app/maindlg/CFullscreenWnd.h"

CFullscreenWnd::CFullscreenWnd()
    : WindowImpl({L"TamoFullscreenWin", CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS,
                  reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1))})
{}

HWND CFullscreenWnd::Create()
{
    // These metrics cover the primary monitor, whose corner is (0, 0).
    const RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return WindowImpl::Create(nullptr, screen, L"", WS_POPUP | WS_CLIPCHILDREN | WS_CLIPSIBLINGS);
}
