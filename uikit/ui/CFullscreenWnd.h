#pragma once
// The full-screen popup of class "TamoFullscreenWin" that owns the main
// dialog, hides the desktop behind the board in Board mode and is the parent
// of the board canvas; the replay shows its canvas in one as well. It carries
// the program's icon and title, and paints nothing itself: the canvas covers it.
#include <windows.h>

#include <functional>

#include "platform/ui/WindowImpl.h"

class CFullscreenWnd : public tamo::ui::WindowImpl {
public:
    CFullscreenWnd();
    ~CFullscreenWnd() override;

    // Covers the whole screen; hidden until its user shows it.
    HWND Create();

    // Called whenever the window is activated, after the activation is done
    // or handed over to the target below.
    void SetActivatedHandler(std::function<void()> handler) { m_activated = std::move(handler); }

    // Asked as the window is activated: a window returned takes the
    // activation over at once, before this one takes the keyboard focus.
    void SetActivationTarget(std::function<HWND()> target) { m_target = std::move(target); }

private:
    void OnCreate();

    // True when the activation was handed over to the target.
    bool OnActivate(WPARAM wParam);

    std::function<void()> m_activated;
    std::function<HWND()> m_target;

    HICON m_bigIcon = nullptr;
    HICON m_smallIcon = nullptr;
};
