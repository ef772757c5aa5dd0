/*
 * Works out a line width for each segment from its length: the longer the segment, the thinner the
 * line. The smoothed width carries over between calls, so segments must come in stroke order.
 */
#include "board/pens/SpeedPen.h"

#include <cmath>

RefPtr<IDrawPen> SpeedPen::Clone() const
{
    return CloneFrom(*this);
}

int32_t SpeedPen::GetLineWidth() const
{
    return 2 * GetWidth();
}

#ifdef _WIN32
void SpeedPen::BeginDraw()
{
    LinePen::BeginDraw();
    m_smoothedWidth = 0;
}
#endif

int32_t SpeedPen::NextLineWidth(const HandwriteStroke& s, int32_t fullPressure)
{
    // Whole-number division: width 4 at full pressure 255 gives 102.
    const uint32_t base = static_cast<uint32_t>(GetWidth()) * static_cast<uint32_t>(fullPressure) / 10;
    if (s.position == kStrokeFirst)
        m_smoothedWidth = 0;
    double raw = 1;
    // Without this test a segment of no length would divide by zero.
    if (s.from.x != s.to.x || s.from.y != s.to.y) {
        const int64_t dx = static_cast<int64_t>(s.from.x) - s.to.x;
        const int64_t dy = static_cast<int64_t>(s.from.y) - s.to.y;
        // With base 102, a segment 10 pixels long gives 20.4, cut to 20; the first smoothed width
        // is then about 2.
        raw = std::trunc(2.0 * base / std::sqrt(static_cast<double>(dx * dx + dy * dy)));
    }
    // The weights are the single-precision 0.1 and 0.9, as stored widths were
    // always smoothed with them.
    m_smoothedWidth = raw * static_cast<double>(0.1f) + m_smoothedWidth * static_cast<double>(0.9f);
    return WholeWidth(m_smoothedWidth);
}
