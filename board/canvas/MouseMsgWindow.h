#pragma once
// The annotation canvas's input window: a nearly transparent layered popup
// over the canvas area, shown while a pen that leaves ink is selected, that catches the mouse
// and hands its messages to the canvas window. Hidden, the mouse reaches the
// desktop beneath.
#include <windows.h>

#include "platform/ui/WindowImpl.h"

class MouseMsgWindow : public tamo::ui::WindowImpl {
public:
    MouseMsgWindow();

    // Hidden and empty at first; the canvas places it over itself.
    HWND CreateInput(HWND owner);

private:
    HWND m_owner = nullptr;
};
