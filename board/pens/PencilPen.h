#pragma once

#include "board/pens/InkingPen.h"

// The pencil: an anti-aliased line of constant width.
class PencilPen : public InkingPen {
public:
    static constexpr const char* kKindName = "pencil";

    const char* GetName() const override { return kKindName; }
    RefPtr<IDrawPen> Clone() const override;
    int32_t GetLineWidth() const override;
    bool UsesFixedSegments() const override { return false; }
};
