/*
 * Maps points between framebuffer and window coordinates. Compute turns the two sizes into one
 * fraction per axis and a letterbox offset; the conversions use these when scaling, and otherwise
 * centre or scroll each axis on its own. The aspect mode takes effect only in Compute, which must
 * therefore run again after SetMode changes it.
 */
#include "remote/display/DisplayScaling.h"

#include <algorithm>

namespace morvu {
namespace {

// x * numerator / denominator without overflow for any framebuffer size.
int MulDivide(int x, int numerator, int denominator)
{
    return static_cast<int>(static_cast<long long>(x) * numerator / denominator);
}

}  // namespace

void DisplayScaling::Compute(int clientWidth, int clientHeight, int bufferWidth, int bufferHeight)
{
    m_clientWidth = clientWidth;
    m_clientHeight = clientHeight;
    m_bufferWidth = bufferWidth;
    m_bufferHeight = bufferHeight;
    // The sizes are stored before this exit because the 1:1 mapping uses them too. The ratios that
    // are kept start at 1, so no divisor is ever zero.
    if (clientWidth <= 0 || bufferWidth <= 0 || bufferHeight <= 0)
        return;
    m_sourceWidth = bufferWidth;
    m_destinationWidth = clientWidth;
    m_sourceHeight = bufferHeight;
    m_destinationHeight = std::max(clientHeight, 1);
    m_offsetX = 0;
    m_offsetY = 0;
    if (m_aspect != AspectMode::Keep)
        return;
    // Cross-multiplied to compare the proportions without a division. An 800x800 client and a
    // 1600x1200 buffer give 960000 < 1280000, so both axes use 800/1600 and the y offset is (800 -
    // 600) / 2 = 100.
    if (static_cast<long long>(clientWidth) * bufferHeight <
        static_cast<long long>(clientHeight) * bufferWidth) {
        // Narrower than the picture: full width, bars above and below.
        m_sourceHeight = bufferWidth;
        m_destinationHeight = clientWidth;
        m_offsetY = (clientHeight - MulDivide(bufferHeight, clientWidth, bufferWidth)) >> 1;
    } else {
        m_sourceWidth = bufferHeight;
        m_destinationWidth = std::max(clientHeight, 1);
        m_offsetX = (clientWidth - MulDivide(bufferWidth, clientHeight, bufferHeight)) >> 1;
    }
}

Point DisplayScaling::ToWindow(const Point& p) const
{
    if (Scaling())
        return {MulDivide(p.x, m_destinationWidth, m_sourceWidth) + m_offsetX,
                MulDivide(p.y, m_destinationHeight, m_sourceHeight) + m_offsetY};
    const int x =
        m_bufferWidth < m_clientWidth ? p.x + (m_clientWidth - m_bufferWidth) / 2 : p.x - m_scroll.x;
    const int y =
        m_bufferHeight < m_clientHeight ? p.y + (m_clientHeight - m_bufferHeight) / 2 : p.y - m_scroll.y;
    return {x, y};
}

Point DisplayScaling::ToFramebuffer(const Point& p) const
{
    // Points in the bars are not clamped: with a y offset of 100 and a ratio of 800/1600, window y
    // 50 gives -100.
    if (Scaling())
        return {MulDivide(p.x - m_offsetX, m_sourceWidth, m_destinationWidth),
                MulDivide(p.y - m_offsetY, m_sourceHeight, m_destinationHeight)};
    const int x =
        m_bufferWidth < m_clientWidth ? p.x - (m_clientWidth - m_bufferWidth) / 2 : p.x + m_scroll.x;
    const int y =
        m_bufferHeight < m_clientHeight ? p.y - (m_clientHeight - m_bufferHeight) / 2 : p.y + m_scroll.y;
    return {x, y};
}

Rect DisplayScaling::ToWindow(const Rect& r) const
{
    const Point topLeft = ToWindow(Point{r.left, r.top});
    const Point bottomRight = ToWindow(Point{r.right, r.bottom});
    return {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

Point DisplayScaling::MaxScroll() const
{
    return {std::max(m_bufferWidth - m_clientWidth, 0), std::max(m_bufferHeight - m_clientHeight, 0)};
}

Point DisplayScaling::ClampScroll(const Point& scroll) const
{
    // Neither limit is below 0, so the bounds given to std::clamp are in order.
    const Point limit = MaxScroll();
    return {std::clamp(scroll.x, 0, limit.x), std::clamp(scroll.y, 0, limit.y)};
}

}  // namespace morvu
