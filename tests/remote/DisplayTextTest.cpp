// The server's cut text on its way to the clipboard, and colour masks.

#include <gtest/gtest.h>

#include <string>

#include "remote/display/gdi/ColourMask.h"
#include "remote/display/CutText.h"
#include "remote/pixels/FramebufferLimits.h"

namespace morvu::test {
namespace {

// Each pair gives the text as it arrives and as the clipboard gets it. A line feed gains a
// carriage return unless one already stands before it, so "\n\n" becomes two full pairs while
// "a\r\nb" stays four characters long.
TEST(CutText, LineFeedsBecomeCarriageReturnLineFeeds)
{
    // The zero byte case needs an explicit length of 3, because a string built from the bare
    // literal would end at the "a".
    const struct {
        std::string in, out;
    } cases[] = {
        {"a\nb", "a\r\nb"},
        {"\n\n", "\r\n\r\n"},
        {"a\r\nb", "a\r\nb"},  // already Windows line ends
        {"no line end", "no line end"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CutTextForClipboard(c.in.data(), static_cast<int>(c.in.size())), c.out) << c.in;
    // A length of zero or less, or a null pointer with a positive length, gives an empty string.
    EXPECT_EQ(CutTextForClipboard("abc", 0), "");
    EXPECT_EQ(CutTextForClipboard("abc", -1), "");
    EXPECT_EQ(CutTextForClipboard(nullptr, 3), "");
}

TEST(CutText, TextBeyondTheLimitIsCut)
{
    // The filler has no line feeds, so nothing is inserted and the result must be exactly the
    // limit, ten bytes short of the input.
    const std::string big(kMaxCutTextBytes + 10, 'x');
    EXPECT_EQ(CutTextForClipboard(big.data(), static_cast<int>(big.size())).size(), kMaxCutTextBytes);
}

TEST(ColourMask, MaximumAndShiftOfEachMask)
{
    // The shift is the number of zero bits below the mask, and the maximum is what remains after
    // shifting them out: 0x07E0 >> 5 = 0x3F, so 63 and 5. A zero mask has no set bit to find and
    // must still give 0 and 0.
    const struct {
        std::uint32_t mask;
        int max, shift;
    } cases[] = {{0x7C00, 31, 10}, {0x03E0, 31, 5},     {0x001F, 31, 0},    {0xF800, 31, 11},
                 {0x07E0, 63, 5},  {0xFF0000, 255, 16}, {0x0000FF, 255, 0}, {0, 0, 0}};
    for (const auto& c : cases) {
        const MaxShift got = MaskMaxShift(c.mask);
        EXPECT_EQ(got.max, c.max) << std::hex << c.mask;
        EXPECT_EQ(got.shift, c.shift) << std::hex << c.mask;
    }
}

}  // namespace
}  // namespace morvu::test
