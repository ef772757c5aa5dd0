#pragma once
// Pictures and GDI: pixels out of a bitmap, pixels onto a device context.

#include <windows.h>

#include "platform/image/Image.h"

namespace tamo::image {

// The pixels of a device-dependent bitmap or DIB section, made opaque (GDI
// leaves alpha 0 in what it draws). Throws ImageError for a bitmap that
// cannot be read or is beyond the kit's limits.
Image ImageFromBitmap(HBITMAP bitmap);

// A new 32-bit top-down DIB section holding the picture; null on failure.
// The caller owns it.
HBITMAP ImageToBitmap(const Image& image);

// Copies the picture 1:1 with its top-left corner at (x, y); alpha is not
// blended.
void DrawImage(HDC dc, const Image& image, int x, int y);

// The part of the picture that starts at (sourceX, sourceY), width by
// height, copied 1:1 to (x, y); what lies outside the picture is left alone.
void DrawImagePart(HDC dc, const Image& image, int x, int y, int width, int height, int sourceX, int sourceY);

// The whole picture brought to the size of `target` with the kit's filter
// and drawn there; at its own size it is a plain copy.
void StretchImage(HDC dc, const Image& image, const RECT& target);

// The picture over what the DC holds, weighed by its alpha.
void BlendImage(HDC dc, const Image& image, const RECT& target);

}  // namespace tamo::image
