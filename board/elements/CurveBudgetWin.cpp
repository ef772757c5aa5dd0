#include <windows.h>

#include "board/canvas/IDrawCanvas.h"
#include "board/elements/CurveBudget.h"

bool CurveBudget::VisibleArea(IDrawCanvas* canvas, RECT& area)
{
    if (!canvas)
        return false;
    HDC dc = canvas->GetDrawDC();
    if (!dc)
        return false;
    RECT clip{};
    const int kind = ::GetClipBox(dc, &clip);
    if (kind == ERROR)
        return false;
    // Most pens draw a page point at that point plus the origin, some at the
    // point itself: the area covers the page seen either way.
    POINT origin{0, 0};
    canvas->GetOrigin(origin);
    RECT shifted = clip;
    ::OffsetRect(&shifted, -origin.x, -origin.y);
    if (kind == NULLREGION)
        ::SetRectEmpty(&area);
    else
        ::UnionRect(&area, &clip, &shifted);
    return true;
}
