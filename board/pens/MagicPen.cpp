/*
 * Clones the magic pen and derives its reach from its width: width 3 gives 8 pixels.
 */
#include "board/pens/MagicPen.h"

RefPtr<IDrawPen> MagicPen::Clone() const
{
    return CloneFrom(*this);
}

int32_t MagicPen::GetLineWidth() const
{
    return 2 * GetWidth() + 2;
}
