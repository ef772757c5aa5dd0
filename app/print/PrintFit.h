#pragma once
// Where a board page goes on the paper: inside the margins, as large as fits
// with its proportions kept, centred. Platform-neutral, so that the
// arithmetic is checked natively.
#include <cstdint>

struct PaperMetrics {
    int32_t widthDots = 0;   // whole paper (PHYSICALWIDTH)
    int32_t heightDots = 0;  // whole paper (PHYSICALHEIGHT)
    int32_t dotsPerInchX = 0;
    int32_t dotsPerInchY = 0;
};

// Margins in thousandths of an inch, measured from the paper's edges.
struct PrintMargins {
    int32_t left = 1000;
    int32_t top = 1000;
    int32_t right = 1000;
    int32_t bottom = 1000;
};

// Paper dots from the paper's corner; empty when nothing can be printed.
struct PrintPlacement {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool Empty() const { return width <= 0 || height <= 0; }
};

// `a * b / c` rounded half away from zero, as the system's MulDiv: -1 for
// c = 0 or a result past 32 bits.
int32_t MulDivRounded(int32_t a, int32_t b, int32_t c);

// Empty for a page without size, negative margins or margins that leave no room.
PrintPlacement FitPageOnPaper(const PaperMetrics& paper, const PrintMargins& margins, int32_t pageWidth,
                              int32_t pageHeight);
