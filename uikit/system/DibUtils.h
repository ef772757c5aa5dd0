#pragma once
// Device-independent bitmaps for screen capture, bitmap resources and
// pictures. A DIB here is a packed DIB in movable global memory: a
// BITMAPINFOHEADER, its colour table, then the pixel rows.
#include <windows.h>

// Bytes of the colour table that follows a 40-byte BITMAPINFOHEADER or an old
// 12-byte BITMAPCOREHEADER.
WORD DibPaletteSize(const void* header);

// A logical palette holding the screen's system palette entries, or null.
HPALETTE CreateSystemPalette();

// Packed DIB of a device-dependent bitmap. Accepted: 1 bit BI_RGB; 4 bits
// BI_RGB or BI_RLE4; 8 bits BI_RGB or BI_RLE8; 24 bits BI_RGB; 0 bits with
// BI_RLE4 or BI_RLE8 (4 or 8 bits). Anything else, or a failure, gives null.
HGLOBAL BitmapToDib(HBITMAP bitmap, WORD bitsPerPixel, DWORD compression, HPALETTE palette);

enum SaveDibResult : int {
    kSaveDibOk = 0,
    kSaveDibLockFailed = 3,
    kSaveDibWriteFailed = 4,
    kSaveDibNoDib = 20,
};

// Writes the DIB as a BMP file. A DIB whose header is not 40 bytes long is not
// written: the file is left empty and the result is kSaveDibOk.
int SaveDibToFile(HGLOBAL dib, const char* path);

void FreeDib(HGLOBAL dib);

// A display-compatible bitmap with the screen contents of `rect` (screen
// coordinates), clipped to the screen; null when nothing of it is visible.
HBITMAP CopyScreenToBitmap(const RECT& rect);

// A DIB section made from an RT_BITMAP resource of 24 or 32 bits per pixel;
// null for fewer bits, a missing resource or one that holds fewer pixel bytes
// than its header announces. `pixels` and `is32Bit` may be null.
HBITMAP LoadDibSectionFromResource(HMODULE module, LPCSTR name, void** pixels, bool* is32Bit);

// LoadDibSectionFromResource on the current resource module (the window
// library's resource instance).
HBITMAP LoadBitmapResource(WORD id);
