#pragma once

#include "board/tools/StraightShapeTool.h"

// Places an axis-parallel rectangle outline ("rect") between the anchor and
// the second release, the band showing the rectangle.
class RectTool : public StraightShapeTool {
public:
    static constexpr const char* kToolName = "rect";

    explicit RectTool(IToolPainter& painter = DefaultToolPainter()) : StraightShapeTool(painter) {}

    const char* GetName() const override { return kToolName; }

protected:
    void InvertBand(const BandSurface& surface, const BoardPoint& end) override;
    RefPtr<IDrawElem> MakeShape(const BoardPoint& first, const BoardPoint& second) const override;
};
