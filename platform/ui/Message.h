#pragma once
// One window message as the message maps see it.
#include <windows.h>

namespace tamo::ui {

struct Message {
    HWND hwnd = nullptr;
    UINT id = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    // The answer to the message when it is handled.
    LRESULT result = 0;
    // A handler clears it to let the next entry, and finally the default
    // processing, see the message as well.
    bool handled = true;
    // 0 for the window's own messages; another number for the messages of a
    // contained window routed into its owner's alternate map.
    DWORD mapId = 0;
};

}  // namespace tamo::ui
