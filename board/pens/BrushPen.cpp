#include "board/pens/BrushPen.h"

RefPtr<IDrawPen> BrushPen::Clone() const
{
    return CloneFrom(*this);
}

int32_t BrushPen::GetLineWidth() const
{
    return 2 * GetWidth();
}
