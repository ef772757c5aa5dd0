#pragma once

#include "board/tools/ShapeTool.h"

// Places an arc ("arc") with three releases: the centre; a point that fixes
// the start angle; a point that fixes the end angle. The radius is the one
// the circle band showed at the second release (the last move before it):
// a release without a move in between keeps the previous arc's radius. The
// pressure maximum is raised only until the centre is fixed.
class ArcTool : public ShapeTool {
public:
    static constexpr const char* kToolName = "arc";

    explicit ArcTool(IToolPainter& painter = DefaultToolPainter()) : ShapeTool(painter) {}

    const char* GetName() const override { return kToolName; }
    void Reset() override;

protected:
    RefPtr<IDrawElem> OnAnchored(IDrawCanvas* canvas, const BandSurface& surface, const ToolEvent& event,
                                 RECT& dirty) override;

private:
    void ChooseRadius(const BandSurface& surface, const ToolEvent& event, RECT& dirty);
    RefPtr<IDrawElem> ChooseEnd(IDrawCanvas* canvas, const BandSurface& surface, const ToolEvent& event,
                                RECT& dirty);
    void InvertCircle(const BandSurface& surface);
    void InvertArc(const BandSurface& surface);

    bool m_radiusSet = false;
    int32_t m_radius = 0;
    float m_startDegrees = 0;
    float m_endDegrees = 0;
};
