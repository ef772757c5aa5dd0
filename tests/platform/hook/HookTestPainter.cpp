/*
 * Passes each call on to the GDI function and returns its result unchanged.
 */
#include "HookTestPainter.h"

COLORREF WINAPI PainterSetPixel(HDC dc, int x, int y, COLORREF colour)
{
    return SetPixel(dc, x, y, colour);
}

COLORREF WINAPI PainterGetPixel(HDC dc, int x, int y)
{
    return GetPixel(dc, x, y);
}
