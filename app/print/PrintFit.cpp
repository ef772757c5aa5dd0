/*
 * Computes where a page lands on paper, in printer dots. Margins become the edges of a printable
 * rectangle, the page is scaled to its full width or, if too tall, its full height, and the rest
 * is split evenly on both sides. Unusable input yields a default placement.
 */
#include "app/print/PrintFit.h"

#include <limits>

namespace {

// a * b / c rounded half away from zero, in 64 bits; c must not be 0.
int64_t ScaleRounded(int64_t a, int64_t b, int64_t c)
{
    const int64_t product = a * b;
    const bool negative = (product < 0) != (c < 0);
    // Rounds on magnitudes and restores the sign later: 7 / 2 becomes (7 + 1) / 2 = 4, and -7 / 2
    // becomes -4.
    const int64_t magnitude = ((product < 0 ? -product : product) + (c < 0 ? -c : c) / 2) / (c < 0 ? -c : c);
    return negative ? -magnitude : magnitude;
}

}  // namespace

int32_t MulDivRounded(int32_t a, int32_t b, int32_t c)
{
    // -1 marks a zero divisor or a result beyond 32 bits, but can also be a genuine result.
    if (c == 0)
        return -1;
    const int64_t result = ScaleRounded(a, b, c);
    if (result > std::numeric_limits<int32_t>::max() || result < std::numeric_limits<int32_t>::min())
        return -1;
    return static_cast<int32_t>(result);
}

PrintPlacement FitPageOnPaper(const PaperMetrics& paper, const PrintMargins& margins, int32_t pageWidth,
                              int32_t pageHeight)
{
    if (pageWidth <= 0 || pageHeight <= 0 || margins.left < 0 || margins.top < 0 || margins.right < 0 ||
        margins.bottom < 0)
        return {};
    // 64 bits throughout: margins and resolutions come from dialogs and drivers.
    const int64_t left = ScaleRounded(margins.left, paper.dotsPerInchX, 1000);
    const int64_t top = ScaleRounded(margins.top, paper.dotsPerInchY, 1000);
    const int64_t right = paper.widthDots - ScaleRounded(margins.right, paper.dotsPerInchX, 1000);
    const int64_t bottom = paper.heightDots - ScaleRounded(margins.bottom, paper.dotsPerInchY, 1000);
    if (right <= left || bottom <= top)
        return {};
    int64_t fitWidth = right - left;
    // In an area of 4000 x 3000, a 1920 x 1080 page gets height 2250 and fits; a square page would
    // need 4000, so it becomes 3000 x 3000.
    int64_t fitHeight = ScaleRounded(fitWidth, pageHeight, pageWidth);
    if (bottom - top < fitHeight) {
        fitHeight = bottom - top;
        fitWidth = ScaleRounded(fitHeight, pageWidth, pageHeight);
    }
    PrintPlacement placement;
    // Half the unused width goes to the left: the square page above starts 500 dots in from the
    // left margin.
    placement.x = static_cast<int32_t>(left + (right - fitWidth - left) / 2);
    placement.y = static_cast<int32_t>(top + (bottom - fitHeight - top) / 2);
    placement.width = static_cast<int32_t>(fitWidth);
    placement.height = static_cast<int32_t>(fitHeight);
    return placement;
}
