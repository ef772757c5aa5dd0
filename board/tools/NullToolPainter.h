#pragma once

#include "board/tools/IToolPainter.h"

// Draws nothing: the tools' painter where there is no window system.
class NullToolPainter : public IToolPainter {
public:
    void XorLine(HDC, const POINT&, const POINT&) override {}
    void XorRect(HDC, int32_t, int32_t, int32_t, int32_t) override {}
    void XorCircle(HDC, int32_t, int32_t, int32_t) override {}
    void XorArc(HDC, int32_t, int32_t, int32_t, float, float) override {}
    void RedrawArea(IDrawCanvas*, BoardPage&, const RECT&) override {}
};
