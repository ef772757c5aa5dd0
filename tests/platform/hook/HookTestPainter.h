#pragma once
// A library of its own that paints through its import table, as the
// line-drawing library does, so that tests see what the hooks do to a module
// other than the test program.

#include <windows.h>

#ifdef HOOK_TEST_PAINTER_BUILD
#define HOOK_TEST_PAINTER_API __declspec(dllexport)
#else
#define HOOK_TEST_PAINTER_API __declspec(dllimport)
#endif

extern "C" {
HOOK_TEST_PAINTER_API COLORREF WINAPI PainterSetPixel(HDC dc, int x, int y, COLORREF colour);
HOOK_TEST_PAINTER_API COLORREF WINAPI PainterGetPixel(HDC dc, int x, int y);
}
