// Where a board page lands on the paper.
#include <gtest/gtest.h>

#include <cstdint>

#include "app/print/PrintFit.h"

namespace {

// Checks by table how a page is scaled and centred on paper, in printer dots. Margins are
// thousandths of an inch, left first, and turn into dots with the dpi of their own axis. The page
// grows until it meets the width or height of the room they leave, and is centred along the other.
// Input that leaves no page or no room gives an empty placement.
TEST(PrintFit, PagesFillTheRoomInsideTheMarginsCentred)
{
    // Letter at 600 dpi: 5100 x 6600 dots; A4 landscape at 300 dpi: 3508 x 2480.
    const PaperMetrics letter{5100, 6600, 600, 600};
    const PaperMetrics a4Landscape{3508, 2480, 300, 300};
    // Default margins of 1000 take 600 dots from each side of the letter sheet and leave 3900 x
    // 5400. A 1024 x 768 page becomes 3900 x 2925 there, with its top at 600 + (5400 - 2925) / 2 =
    // 1837, the half dot dropped.
    const struct {
        const char* name;
        PaperMetrics paper;
        PrintMargins margins;
        int32_t pageWidth, pageHeight;
        PrintPlacement expected;
    } cases[] = {
        // A landscape board on portrait paper fills the width, centred vertically.
        {"landscape board, portrait paper", letter, {}, 1024, 768, {600, 1837, 3900, 2925}},
        // A tall page is limited by the height and centred across.
        {"tall page", letter, {}, 300, 1200, {1875, 600, 1350, 5400}},
        {"square page, landscape paper", a4Landscape, {}, 500, 500, {814, 300, 1880, 1880}},
        {"no margins", letter, {0, 0, 0, 0}, 1020, 1320, {0, 0, 5100, 6600}},
        {"uneven margins", letter, {500, 0, 1500, 0}, 100, 100, {300, 1350, 3900, 3900}},
        {"different dpi across and down", {2550, 6600, 300, 600}, {}, 100, 200, {300, 1350, 1950, 3900}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PrintPlacement got = FitPageOnPaper(c.paper, c.margins, c.pageWidth, c.pageHeight);
        EXPECT_EQ(got.x, c.expected.x);
        EXPECT_EQ(got.y, c.expected.y);
        EXPECT_EQ(got.width, c.expected.width);
        EXPECT_EQ(got.height, c.expected.height);
    }
}

TEST(PrintFit, NothingToPlaceGivesAnEmptyPlacement)
{
    const PaperMetrics letter{5100, 6600, 600, 600};
    // A margin of INT32_MAX is about 1.29 billion dots at 600 dpi: one fits in 32 bits, the sum of
    // two does not. A negative margin is refused even though it would widen the room.
    const struct {
        const char* name;
        PaperMetrics paper;
        PrintMargins margins;
        int32_t pageWidth, pageHeight;
    } cases[] = {
        {"page without width", letter, {}, 0, 768},
        {"page without height", letter, {}, 1024, -1},
        {"margins wider than the paper", letter, {5000, 0, 5000, 0}, 1024, 768},
        {"margins taller than the paper", letter, {0, 6000, 0, 6000}, 1024, 768},
        {"no paper", {}, {}, 1024, 768},
        {"huge margins do not overflow", letter, {INT32_MAX, 0, INT32_MAX, 0}, 1024, 768},
        {"negative margin", letter, {-1000, 0, 0, 0}, 1024, 768},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(FitPageOnPaper(c.paper, c.margins, c.pageWidth, c.pageHeight).Empty());
    }
}

TEST(PrintFit, MulDivRoundsLikeTheSystem)
{
    // Halves round away from zero: 7.5 gives 8 and -7.5 gives -8. A zero divisor and a result
    // beyond 32 bits both give -1, as the Win32 MulDiv does.
    const struct {
        int32_t a, b, c, expected;
    } cases[] = {
        {1000, 600, 1000, 600}, {5, 3, 2, 8},  {-5, 3, 2, -8},
        {7, 1, 3, 2},           {1, 1, 0, -1}, {INT32_MAX, 2, 1, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MulDivRounded(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

}  // namespace
