#pragma once
// The pixel format in which a device context (a window's, the screen's)
// shows pixels, read from a 1 x 1 bitmap compatible with it.

#include <windows.h>

#include "remote/pixels/PixelFormat.h"

namespace morvu {

// 1 and 4 bits per pixel read as 8 (a palette format), 24 as 32. Throws
// SystemErrException when GDI cannot answer and InternalErrException
// "unknown bits per pixel specified" for a true-colour format it does not know.
PixelFormat PixelFormatOfDc(HDC dc);

}  // namespace morvu
