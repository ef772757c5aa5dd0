#pragma once

#include "board/pens/InkingPen.h"

// The speed pen: a smoothed stroke through the line-drawing library whose
// width follows the drawing speed.
class SpeedPen : public InkingPen {
public:
    static constexpr const char* kKindName = "speedpen";

    const char* GetName() const override { return kKindName; }
    RefPtr<IDrawPen> Clone() const override;
    int32_t GetLineWidth() const override;
    bool UsesFixedSegments() const override { return true; }
};
