#include "board/pens/PencilPen.h"

RefPtr<IDrawPen> PencilPen::Clone() const
{
    return CloneFrom(*this);
}

int32_t PencilPen::GetLineWidth() const
{
    return 2 * GetWidth();
}
