#pragma once

#include "board/pens/InkingPen.h"

// The brush: a smoothed, pressure-sensitive stroke through the line-drawing
// library.
class BrushPen : public InkingPen {
public:
    static constexpr const char* kKindName = "brushpen";

    const char* GetName() const override { return kKindName; }
    RefPtr<IDrawPen> Clone() const override;
    int32_t GetLineWidth() const override;
    bool UsesFixedSegments() const override { return true; }
};
