/*
 * Zero-initialised storage for the shared rectangle, empty until something assigns it.
 */
#include "uikit/system/ScreenRect.h"

RECT g_screenRect = {};
