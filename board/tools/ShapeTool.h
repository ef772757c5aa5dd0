#pragma once

#include "board/elements/IDrawElem.h"
#include "board/pens/IDrawPen.h"
#include "board/tools/IDrawTool.h"
#include "board/tools/IToolPainter.h"

// What the shape tools (line, rect, underline, circle, arc) share: the pen,
// the anchor and the click-move-click protocol. A shape is placed with two
// clicks: the release of the first fixes the anchor (so a press, drag and
// release fixes it where the button came up), moves show a rubber band, and
// the next release finishes the shape. A pen that leaves no ink makes the
// tool ignore every event.
class ShapeTool : public IDrawTool {
public:
    void SetPen(IDrawPen* pen) override { m_pen = pen; }
    void SetZoom(int32_t) override {}
    RefPtr<IDrawElem> OnMouse(IDrawCanvas* canvas, const ToolEvent& event, RECT& dirty) final;

protected:
    // Where bands go: the canvas's band surface and the page origin in it.
    struct BandSurface {
        HDC dc = nullptr;
        POINT origin{0, 0};

        POINT At(const BoardPoint& p) const { return POINT{p.x + origin.x, p.y + origin.y}; }
    };

    explicit ShapeTool(IToolPainter& painter) : m_painter(painter) {}

    // The tool's own steps once the anchor is fixed.
    virtual RefPtr<IDrawElem> OnAnchored(IDrawCanvas* canvas, const BandSurface& surface,
                                         const ToolEvent& event, RECT& dirty) = 0;

    void RaisePressure(int32_t pressure)
    {
        if (pressure > m_pressureMax)
            m_pressureMax = pressure;
    }
    // Back to no anchor, without drawing.
    void ClearShape()
    {
        m_anchorSet = false;
        m_bandShown = false;
    }
    int32_t LineWidth() const { return m_pen->GetLineWidth(); }

    // The finished element draws itself on the canvas and goes to the caller.
    static RefPtr<IDrawElem> Finish(RefPtr<IDrawElem> element, IDrawCanvas* canvas)
    {
        element->Draw(canvas);
        return element;
    }

    IToolPainter& m_painter;
    bool m_anchorSet = false;
    bool m_bandShown = false;
    RefPtr<IDrawPen> m_pen;
    BoardPoint m_anchor;
    int32_t m_pressureMax = 0;
};
