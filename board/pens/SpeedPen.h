#pragma once

#include "board/pens/LinePen.h"

// The speed pen: a smoothed stroke through the line-drawing library whose
// width follows the drawing speed, fast thin and slow thick. A stroke grows
// from nothing; the pressure plays no part.
class SpeedPen : public LinePen {
public:
    static constexpr const char* kKindName = "speedpen";

    SpeedPen() : LinePen(BlendColorRule::CoverageCanvasOnly) {}

    const char* GetName() const override { return kKindName; }
    RefPtr<IDrawPen> Clone() const override;
    int32_t GetLineWidth() const override;
    bool UsesFixedSegments() const override { return true; }

#ifdef _WIN32
    // Also starts the smoothing afresh.
    void BeginDraw() override;
#endif

    // Twice the pen's share of the full pressure over the segment's length,
    // smoothed 0.1 / 0.9; a segment without length counts as width 1.
    int32_t NextLineWidth(const HandwriteStroke& s, int32_t fullPressure) override;

private:
    double m_smoothedWidth = 0;
};
