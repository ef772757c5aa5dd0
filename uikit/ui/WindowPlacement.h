#pragma once
// Placing the small dialogs.
#include <windows.h>

// Centres `window` over its owner (or parent), or over the screen's work
// area when it has neither, keeping it on the screen.
void CenterOverParent(HWND window);
