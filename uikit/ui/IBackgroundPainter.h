#pragma once
// Paints what a window shows under one of its image buttons, so a button
// with per-pixel alpha blends over the real background.
#include <windows.h>

class IBackgroundPainter {
public:
    // `parentRect` is the image's rectangle in the parent's client
    // coordinates, `targetRect` the same rectangle in the button's; both have
    // the image's size. Paints into `dc`, the button's device context.
    virtual void PaintBackground(HDC dc, const RECT& parentRect, const RECT& targetRect) = 0;

protected:
    ~IBackgroundPainter() = default;
};
