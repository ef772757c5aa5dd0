#pragma once

#include "board/tools/ShapeTool.h"

// The tools whose band runs straight from the anchor to a band end: line,
// rect and underline. They raise the pressure maximum on every event, and
// the finished shape's second point takes it as its pressure.
class StraightShapeTool : public ShapeTool {
public:
    void Reset() override;

protected:
    explicit StraightShapeTool(IToolPainter& painter) : ShapeTool(painter) {}

    RefPtr<IDrawElem> OnAnchored(IDrawCanvas* canvas, const BandSurface& surface, const ToolEvent& event,
                                 RECT& dirty) override;

    // The page area that the band to `event` and the band shown need.
    virtual RECT DirtyFor(const ToolEvent& event) const;
    // Where the band for `event` ends (with the event's pressure).
    virtual BoardPoint BandEndFor(const ToolEvent& event) const { return event.point; }
    virtual void InvertBand(const BandSurface& surface, const BoardPoint& end) = 0;
    virtual RefPtr<IDrawElem> MakeShape(const BoardPoint& first, const BoardPoint& second) const = 0;
    // Whether Reset forgets the pressure maximum too.
    virtual bool ResetClearsPressure() const { return true; }

    BoardPoint m_bandEnd;
};
