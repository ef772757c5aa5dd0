// Where the capture overlay's rectangle and the page lie.
#include <gtest/gtest.h>

#include "app/capture/CaptureGeometry.h"

TEST(CaptureGeometry, DragInAnyDirectionGivesTheSameRectangle)
{
    const CaptureRect expected = {10, 20, 50, 80};
    const int32_t corners[][4] = {
        {10, 20, 50, 80},  // top-left to bottom-right
        {50, 80, 10, 20},  // bottom-right to top-left
        {50, 20, 10, 80},  // top-right to bottom-left
        {10, 80, 50, 20},  // bottom-left to top-right
    };
    for (const auto& c : corners)
        EXPECT_EQ(NormalizedRect(c[0], c[1], c[2], c[3]), expected) << c[0] << "," << c[1];
    // A click without a drag, and negative positions left of the primary screen.
    EXPECT_EQ(NormalizedRect(7, 7, 7, 7).Width(), 0);
    EXPECT_EQ(NormalizedRect(-300, 5, -100, -5), (CaptureRect{-300, -5, -100, 5}));
}

TEST(CaptureGeometry, UnionHoldsBoth)
{
    EXPECT_EQ(UnionRect({0, 0, 10, 10}, {5, -5, 20, 8}), (CaptureRect{0, -5, 20, 10}));
}

TEST(CaptureGeometry, SmallerPagesAreCentredAndThePasteLandsUnderTheMouse)
{
    struct Case {
        int32_t client, page, offset;
    };
    const Case cases[] = {{1024, 800, 112}, {1024, 1024, 0}, {1024, 2048, 0}, {1025, 800, 112}, {0, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(CentringOffset(c.client, c.page), c.offset) << c.client << " " << c.page;
    // A page of 800 in 1024: window position 112 shows page pixel 0, scrolled or not.
    EXPECT_EQ(PagePosition(0, 112, CentringOffset(1024, 800)), 0);
    EXPECT_EQ(PagePosition(30, 500, 0), 530);
}
