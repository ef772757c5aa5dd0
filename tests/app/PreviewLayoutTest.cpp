// Where the preview bar's thumbnails lie and how its column scrolls.
#include <gtest/gtest.h>

#include "app/preview/PreviewLayout.h"

namespace {

// Checks the geometry of a vertical thumbnail column by table, with no window open. One pitch
// links the cases: a thumbnail's height plus 20 sets both where the next one starts and how tall
// the content is. The content size in turn bounds the scroll offset, which is subtracted from a
// thumbnail's place.
TEST(PreviewLayout, ThumbnailsAreFourByThreeTenPixelsInAndTwentyApart)
{
    // At width 200 a thumbnail is 200 - 20 = 180 across and 180 * 3 / 4 = 135 high, so item 2
    // starts at 10 + 2 * 155 = 320, or at 220 once scrolled by 100.
    const struct {
        int32_t clientWidth;
        int32_t index;
        PreviewScroll scroll;
        PreviewItemRect expected;
    } cases[] = {
        {200, 0, {}, {10, 10, 180, 135}},
        {200, 1, {}, {10, 165, 180, 135}},
        {200, 2, {}, {10, 320, 180, 135}},
        {200, 2, {3, 100}, {7, 220, 180, 135}},
        // A wider bar (its right edge dragged) grows the thumbnails.
        {300, 1, {}, {10, 240, 280, 210}},
    };
    for (const auto& c : cases) {
        const PreviewItemRect r = PreviewLayout::ItemRect(c.clientWidth, c.index, c.scroll);
        EXPECT_EQ(r.x, c.expected.x) << c.clientWidth << " item " << c.index;
        EXPECT_EQ(r.y, c.expected.y) << c.clientWidth << " item " << c.index;
        EXPECT_EQ(r.width, c.expected.width) << c.clientWidth << " item " << c.index;
        EXPECT_EQ(r.height, c.expected.height) << c.clientWidth << " item " << c.index;
    }
}

TEST(PreviewLayout, ContentHoldsEveryThumbnailAndTwentyPixelsWhenEmpty)
{
    EXPECT_EQ(PreviewLayout::ContentSize(200, 0).height, 20);
    EXPECT_EQ(PreviewLayout::ContentSize(200, 3).height, 465);
    EXPECT_EQ(PreviewLayout::ContentSize(200, 3).width, 200);
}

TEST(PreviewLayout, ScrollingStaysWithinTheColumn)
{
    // The greatest offset is content minus client, 1550 - 700 = 850; across, 200 - 200 leaves
    // none, so 40 becomes 0.
    const PreviewContentSize content = PreviewLayout::ContentSize(200, 10);  // 1550 high
    const struct {
        PreviewScroll wanted;
        PreviewScroll expected;
    } cases[] = {
        {{0, 100}, {0, 100}},
        {{0, -5}, {0, 0}},
        {{0, 5000}, {0, 1550 - 700}},
        {{40, 0}, {0, 0}},
    };
    for (const auto& c : cases) {
        const PreviewScroll s = PreviewLayout::ClampScroll(c.wanted, content, 200, 700);
        EXPECT_EQ(s.x, c.expected.x);
        EXPECT_EQ(s.y, c.expected.y);
    }
    // A column shorter than the client does not scroll at all.
    EXPECT_EQ(PreviewLayout::ClampScroll({0, 30}, PreviewLayout::ContentSize(200, 1), 200, 700).y, 0);
}

TEST(PreviewLayout, PageUpGoesSixHundredPixelsAndPageDownFifty)
{
    // Requests are the Win32 SB_ codes: a line moves 5, both thumb codes (4 and 5) take the given
    // position 77, and end of scroll (8) keeps 1000. No content size is passed, so the column's
    // end is left to ClampScroll.
    const struct {
        int request;
        int32_t expected;
    } cases[] = {
        {0, 995}, {1, 1005}, {2, 400}, {3, 1050}, {4, 77}, {5, 77}, {8, 1000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PreviewLayout::ScrollStep(1000, c.request, 77), c.expected) << "request " << c.request;
}

}  // namespace
