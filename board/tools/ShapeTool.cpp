#include "board/tools/ShapeTool.h"

#include "board/canvas/IDrawCanvas.h"
#include "board/elements/IDrawElem.h"

RefPtr<IDrawElem> ShapeTool::OnMouse(IDrawCanvas* canvas, const ToolEvent& event, RECT& dirty)
{
    // The pointer pen leaves no ink: nothing changes, not even the dirty area.
    // A tool without a pen is treated the same way.
    if (!m_pen || !m_pen->IsInking())
        return nullptr;

    BandSurface surface;
    surface.dc = canvas->GetDrawDC2();
    canvas->GetOrigin(surface.origin);

    if (m_anchorSet)
        return OnAnchored(canvas, surface, event, dirty);

    RaisePressure(event.point.pressure);
    board::SetRectEmpty(dirty);
    if (event.kind == ToolEventKind::ButtonUp) {
        m_anchor = BoardPoint{event.point.x, event.point.y, m_pressureMax};
        m_pressureMax = 0;
        m_anchorSet = true;
    }
    return nullptr;
}
