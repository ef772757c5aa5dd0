/*
 * Stateless helpers of the line pens: matching a canvas by name and cutting a width to an int.
 */
#include "board/pens/LinePen.h"

#include <algorithm>
#include <cstring>

bool LinePen::IsCoverageCanvas(const char* canvasName)
{
    return canvasName != nullptr &&
           (std::strcmp(canvasName, "windowcanvas") == 0 || std::strcmp(canvasName, "replaycanvas") == 0);
}

int32_t LinePen::WholeWidth(double smoothed)
{
    constexpr double kLargest = 1e9;
    // Converting a double beyond int's range is undefined, so the clamp comes first: 3e9 gives
    // 1000000000, 2.9 gives 2.
    return static_cast<int32_t>(std::clamp(smoothed, -kLargest, kLargest));
}
