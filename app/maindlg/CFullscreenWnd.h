#pragma once
// The full-screen popup that owns the main dialog, hides the desktop behind
// the board in Board mode and is the parent of the board canvas.
#include "platform/ui/WindowImpl.h"

class CFullscreenWnd : public tamo::ui::WindowImpl {
public:
    CFullscreenWnd();

    // Covers the whole screen; hidden until the main dialog shows it.
    HWND Create();
};
