#pragma once
// Redirection of the process's GetPixel and SetPixel calls on one device
// context, the target, into a 32-bit buffer of its own.
//
// The line-drawing library paints pixel by pixel with GetPixel and SetPixel.
// Surfaces that keep their pixels with an alpha channel (the annotation layer
// over the desktop, a page snapshot, the replay) make themselves the target,
// so that the library's writes land in their buffer; in Window mode the
// library's output is read as coverage and blended into the buffer as
// translucent ink. Calls on every other device context reach GDI unchanged.
//
// The hooks patch the import tables of the program's own modules (the
// program and the libraries beside it; Windows' own libraries are left
// alone) that are loaded when InstallPixelHooks runs.

#include <windows.h>

namespace tamo::hook {

// Attaches the hooks once; a second call does nothing. Thread-safe.
void InstallPixelHooks();
// Detaches them and puts every patched import back; a second call does
// nothing. Thread-safe.
void RemovePixelHooks();
bool PixelHooksInstalled();

// Makes dc the target: width x height pixels 0xAARRGGBB, the first row in
// memory being the bottom line. A null dc is ignored (the target stays).
// The last call wins; the buffer must outlive the target (ClearPixelTarget).
void SetPixelTarget(HDC dc, const SIZE* size, DWORD* pixels);
// Ends the redirection of dc when it is still the target; calls on it then
// reach GDI again. Every owner of a target buffer calls it before the buffer
// or the device context goes away. Returns only once no redirected write into
// the old buffer is running.
void ClearPixelTarget(HDC dc);
HDC GetPixelTarget();

// The colour that redirected writes blend towards in Window mode.
void SetPixelBlendColor(COLORREF colour);

// The window-mode switch, which follows the main dialog's mode: set, GetPixel
// on the target reads black and SetPixel blends by coverage; clear, writes
// are opaque.
void SetPixelWindowMode();
void ClearPixelWindowMode();
bool PixelWindowModeSet();

// The replacements themselves, with the exact types of the functions they
// stand in for. Callable directly, hooked or not.
COLORREF WINAPI RedirectedGetPixel(HDC dc, int x, int y);
COLORREF WINAPI RedirectedSetPixel(HDC dc, int x, int y, COLORREF colour);

}  // namespace tamo::hook
