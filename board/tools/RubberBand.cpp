#include "board/tools/RubberBand.h"

#include <algorithm>

#include "board/tools/ToolGeometry.h"

namespace {

// Selects a dotted black pen with the not-xor mix for one band and puts the
// device context back as it was when it goes. With a black pen the not-xor
// mix inverts every pixel under the outline.
class XorBandScope {
public:
    explicit XorBandScope(HDC dc) : m_dc(dc), m_pen(CreatePen(PS_DOT, 0, RGB(0, 0, 0)))
    {
        m_oldPen = SelectObject(m_dc, m_pen);
        m_oldMix = SetROP2(m_dc, R2_NOTXORPEN);
    }
    ~XorBandScope()
    {
        SetROP2(m_dc, m_oldMix);
        SelectObject(m_dc, m_oldPen);
        DeleteObject(m_pen);
    }
    XorBandScope(const XorBandScope&) = delete;
    XorBandScope& operator=(const XorBandScope&) = delete;

private:
    HDC m_dc;
    HPEN m_pen;
    HGDIOBJ m_oldPen;
    int m_oldMix;
};

}  // namespace

void DrawXorLine(HDC dc, const POINT* from, const POINT* to)
{
    XorBandScope scope(dc);
    MoveToEx(dc, from->x, from->y, nullptr);
    LineTo(dc, to->x, to->y);
}

void DrawXorRect(HDC dc, int x1, int y1, int x2, int y2)
{
    XorBandScope scope(dc);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
    SelectObject(dc, oldBrush);
}

void DrawXorCircle(HDC dc, int x, int y, int r)
{
    XorBandScope scope(dc);
    MoveToEx(dc, x + r, y, nullptr);
    AngleArc(dc, x, y, static_cast<DWORD>(std::max(r, 0)), 0.0f, 360.0f);
}

void DrawXorArc(HDC dc, int x, int y, int r, float start, float end)
{
    XorBandScope scope(dc);
    // AngleArc draws a line from the current position to the arc's start:
    // start there, so the band is the arc alone.
    const POINT begin = board::ArcBandStart(x, y, r, start);
    MoveToEx(dc, begin.x, begin.y, nullptr);
    const float sweep = (end < start ? end + 360.0f : end) - start;
    AngleArc(dc, x, y, static_cast<DWORD>(std::max(r, 0)), start, sweep);
}
