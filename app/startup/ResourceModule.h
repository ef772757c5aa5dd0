#pragma once
// The module from which dialogs, menus, bitmaps and strings are loaded: the
// program itself, or the interface-language module chosen at start.
#include <windows.h>

HMODULE GetResourceModule();

// Replaces the resource module (start-up only, before the first window);
// returns the previous one.
HMODULE SetResourceModule(HMODULE module);
