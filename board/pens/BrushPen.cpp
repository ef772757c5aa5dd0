/*
 * Works out the brush's line width for each segment from pen pressure, carrying the smoothed value
 * between calls.
 */
#include "board/pens/BrushPen.h"

#include <algorithm>

RefPtr<IDrawPen> BrushPen::Clone() const
{
    return CloneFrom(*this);
}

int32_t BrushPen::GetLineWidth() const
{
    return 2 * GetWidth();
}

int32_t BrushPen::NextLineWidth(const HandwriteStroke& s, int32_t fullPressure)
{
    // Unsigned, as stored widths and pressures may be anything.
    const uint32_t cap = static_cast<uint32_t>(GetWidth()) * static_cast<uint32_t>(fullPressure) / 10;
    // With width 4 and full pressure 100 the cap is 40, so a pressure of 70 gives 40.
    const int32_t target = std::min(static_cast<int32_t>(cap), s.to.pressure);
    if (s.position == kStrokeFirst)
        m_smoothedWidth = static_cast<float>(target);
    // From 10 towards 30 this gives 4.5 + 8.5 = 13.
    m_smoothedWidth = 0.15f * static_cast<float>(target) + 0.85f * m_smoothedWidth;
    return WholeWidth(m_smoothedWidth);
}
