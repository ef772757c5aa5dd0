#pragma once

#include "board/pens/InkingPen.h"

// The magic pen: translucent stamps of a slanted nib, one per pixel step
// along a segment, so the stroke deepens where it crosses itself. Its stored
// width comes back clamped, as SetWidth would keep it.
class MagicPen : public InkingPen {
public:
    static constexpr const char* kKindName = "magicpen";

    const char* GetName() const override { return kKindName; }
    RefPtr<IDrawPen> Clone() const override;
    int32_t GetLineWidth() const override;
    bool UsesFixedSegments() const override { return true; }

#ifdef _WIN32
    void DrawSegment(IDrawCanvas* canvas, const HandwriteStroke& segment) override;
#endif

    // How far up and left of a point its stamp's corner lies: the height's
    // half, so the point sits near the stamp's right edge, halfway down.
    int32_t StampOffset() const
    {
        return 2 * GetWidth() + 2;
    }

protected:
    void StoreReadWidth(int32_t width) override
    {
        SetWidth(width);
    }
};
