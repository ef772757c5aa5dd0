#pragma once
// The full-screen popup of class "TamoFullscreenWin" that owns the main
// dialog, hides the desktop behind the board in Board mode and is the parent
// of the board canvas; the replay shows its canvas in one as well. It carries
// the program's icon and title, and paints nothing itself: the canvas covers it.
#include <windows.h>

#include "platform/ui/WindowImpl.h"

class CFullscreenWnd : public tamo::ui::WindowImpl {
public:
    CFullscreenWnd();
    ~CFullscreenWnd() override;

    // Covers the whole screen; hidden until its user shows it.
    HWND Create();

private:
    void OnCreate();

    HICON m_bigIcon = nullptr;
    HICON m_smallIcon = nullptr;
};
