#pragma once

#include <windows.h>

#include "board/canvas/CanvasIds.h"

// The pointer messages both canvases turn into tool events.
inline constexpr UINT kPointerMessages[] = {WM_MOUSEMOVE,   WM_LBUTTONDOWN,   WM_LBUTTONUP,
                                            WM_RBUTTONDOWN, WM_RBUTTONDBLCLK, WM_MOUSELEAVE};

// Removes the mouse messages a tablet packet already stood for.
inline void DropPendingPointerMessages()
{
    MSG pending;
    while (PeekMessageW(&pending, nullptr, WM_MOUSEFIRST, kPointerMessagesLast, PM_REMOVE)) {
    }
}
