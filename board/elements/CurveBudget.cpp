#include "board/elements/CurveBudget.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.1415926535;

// The segments the current paint may still draw; negative outside a paint.
thread_local int64_t t_remaining = -1;
// The outline pixels the current paint may still draw.
thread_local int64_t t_outlineRemaining = 0;

// Segments per turn that keep each one at least kMinSegmentPixels long on an
// outline of the on-screen `diameter`.
int64_t OnScreenSegments(double diameter)
{
    return static_cast<int64_t>(std::ceil(kPi * diameter / CurveBudget::kMinSegmentPixels));
}

}  // namespace

CurveBudget::Paint::Paint() : m_outermost(t_remaining < 0)
{
    if (m_outermost) {
        t_remaining = kSegmentsPerPaint;
        t_outlineRemaining = kOutlinePixelsPerPaint;
    }
}

CurveBudget::Paint::~Paint()
{
    if (m_outermost)
        t_remaining = -1;
}

int32_t CurveBudget::Grant(int32_t wanted, int32_t radius, const RECT* visible, double drawnTurns)
{
    int64_t granted = wanted;
    if (visible) {
        const double width = static_cast<double>(visible->right) - visible->left;
        const double height = static_cast<double>(visible->bottom) - visible->top;
        const double diameter =
            std::min(2.0 * std::max(radius, 0), std::sqrt(width * width + height * height));
        // Even, so that half the count is half a turn.
        const int64_t shown = (OnScreenSegments(diameter) + 1) / 2 * 2;
        granted = std::min(granted, std::max<int64_t>(kCoarseSegmentsPerTurn, shown));
    }
    if (t_remaining >= 0) {
        const auto cost = [&] {
            return static_cast<int64_t>(std::ceil(static_cast<double>(granted) * drawnTurns));
        };
        if (cost() > t_remaining)
            granted = std::min<int64_t>(granted, kCoarseSegmentsPerTurn);
        t_remaining = std::max<int64_t>(t_remaining - cost(), 0);
    }
    return static_cast<int32_t>(granted);
}

bool CurveBudget::ChargeOutline(const RECT& shown)
{
    if (t_remaining < 0)
        return true;
    if (t_outlineRemaining <= 0)
        return false;
    const int64_t width = std::max<int64_t>(int64_t{shown.right} - shown.left, 0);
    const int64_t height = std::max<int64_t>(int64_t{shown.bottom} - shown.top, 0);
    t_outlineRemaining -= width + height;
    return true;
}

#ifndef _WIN32
bool CurveBudget::VisibleArea(IDrawCanvas*, RECT&)
{
    return false;
}
#endif
