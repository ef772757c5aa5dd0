#pragma once
// The board rectangle: the screen after the settings' defaults, then the
// board canvas's client rectangle whenever it moves. New pages take its size.
#include <windows.h>

extern RECT g_screenRect;
