#pragma once

#include "board/tools/StraightShapeTool.h"

// Places a straight line ("line") from the anchor to the second release.
class LineTool : public StraightShapeTool {
public:
    static constexpr const char* kToolName = "line";

    explicit LineTool(IToolPainter& painter = DefaultToolPainter()) : StraightShapeTool(painter) {}

    const char* GetName() const override { return kToolName; }

protected:
    void InvertBand(const BandSurface& surface, const BoardPoint& end) override;
    RefPtr<IDrawElem> MakeShape(const BoardPoint& first, const BoardPoint& second) const override;
};
