#pragma once
// Private messages of the framebuffer window.

#include <windows.h>

namespace morvu {

// Posted by the update thread after a size change: the window lays out its
// scroll bars and repaints on its own thread, so the update thread never
// waits for the window's thread while it holds the display lock.
constexpr UINT kWmDisplayLayout = WM_USER + 0x101;

}  // namespace morvu
