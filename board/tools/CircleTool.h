#pragma once

#include "board/tools/ShapeTool.h"

// Places a circle ("circle"): the first release fixes the centre, the second
// a point on the rim. The pressure maximum is raised only until the centre
// is fixed.
class CircleTool : public ShapeTool {
public:
    static constexpr const char* kToolName = "circle";

    explicit CircleTool(IToolPainter& painter = DefaultToolPainter()) : ShapeTool(painter) {}

    const char* GetName() const override { return kToolName; }
    void Reset() override;

protected:
    RefPtr<IDrawElem> OnAnchored(IDrawCanvas* canvas, const BandSurface& surface, const ToolEvent& event,
                                 RECT& dirty) override;

private:
    void InvertBand(const BandSurface& surface);

    int32_t m_bandRadius = 0;
};
