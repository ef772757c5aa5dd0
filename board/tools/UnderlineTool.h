#pragma once

#include "board/tools/StraightShapeTool.h"

// Places a wavy underline ("underline"). It stays on the anchor's row: the
// band and the finished shape run from the anchor to the pointer's x at the
// anchor's y. Reset keeps the pressure maximum.
class UnderlineTool : public StraightShapeTool {
public:
    static constexpr const char* kToolName = "underline";

    explicit UnderlineTool(IToolPainter& painter = DefaultToolPainter()) : StraightShapeTool(painter) {}

    const char* GetName() const override { return kToolName; }

protected:
    RECT DirtyFor(const ToolEvent& event) const override;
    BoardPoint BandEndFor(const ToolEvent& event) const override;
    void InvertBand(const BandSurface& surface, const BoardPoint& end) override;
    RefPtr<IDrawElem> MakeShape(const BoardPoint& first, const BoardPoint& second) const override;
    bool ResetClearsPressure() const override { return false; }
};
