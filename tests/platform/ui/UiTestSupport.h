#pragma once
// Small helpers of the window-layer tests.
#include <windows.h>

#include <functional>
#include <string>

namespace tamo::uitest {

// Dispatches the thread's messages until `done` answers true or `timeoutMs`
// has passed; returns the last answer of `done`.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 3000);

// Dispatches what is waiting now.
void PumpPending();

// Colour of one client pixel as the screen shows it.
COLORREF ClientPixel(HWND window, int x, int y);

}  // namespace tamo::uitest
