#pragma once
// Rubber bands: dotted outlines drawn by inverting the pixels under them, so
// drawing the same figure twice leaves the surface as it was. Coordinates are
// those of the device context.

#include <windows.h>

void DrawXorLine(HDC dc, const POINT* from, const POINT* to);
// The rectangle spanned by two corners in any order.
void DrawXorRect(HDC dc, int x1, int y1, int x2, int y2);
void DrawXorCircle(HDC dc, int x, int y, int r);
// The arc of the circle about (x, y) from `start` counter-clockwise (on the
// screen) to `end` degrees, passing 360 when `end` is smaller.
void DrawXorArc(HDC dc, int x, int y, int r, float start, float end);
