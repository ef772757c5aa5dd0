#pragma once

#include "board/pens/LinePen.h"

// The brush: a smoothed, pressure-sensitive stroke through the line-drawing
// library. A stroke starts at its full width at once.
class BrushPen : public LinePen {
public:
    static constexpr const char* kKindName = "brushpen";

    BrushPen() : LinePen(BlendColorRule::EveryCanvas) {}

    const char* GetName() const override { return kKindName; }
    RefPtr<IDrawPen> Clone() const override;
    int32_t GetLineWidth() const override;
    bool UsesFixedSegments() const override { return true; }

    // The pressure of the segment's end point, capped by the pen width as a
    // share of the full pressure, smoothed 0.15 / 0.85 from segment to segment.
    int32_t NextLineWidth(const HandwriteStroke& s, int32_t fullPressure) override;

private:
    float m_smoothedWidth = 0;
};
