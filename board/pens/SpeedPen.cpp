#include "board/pens/SpeedPen.h"

RefPtr<IDrawPen> SpeedPen::Clone() const
{
    return CloneFrom(*this);
}

int32_t SpeedPen::GetLineWidth() const
{
    return 2 * GetWidth();
}
