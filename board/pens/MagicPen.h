#pragma once

#include "board/pens/InkingPen.h"

// The magic pen: translucent stamps of a slanted nib. Its stored width comes
// back clamped, as SetWidth would keep it.
class MagicPen : public InkingPen {
public:
    static constexpr const char* kKindName = "magicpen";

    const char* GetName() const override { return kKindName; }
    RefPtr<IDrawPen> Clone() const override;
    int32_t GetLineWidth() const override;
    bool UsesFixedSegments() const override { return true; }

protected:
    void StoreReadWidth(int32_t width) override { SetWidth(width); }
};
