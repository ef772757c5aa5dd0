// Which offered media types the reader filter's pins take, and the type they
// offer for a reader format.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "filters/streamreader/PinFormatMatch.h"

namespace asf = tamo::wmf::asf;
using morvu::OfferedPinFormat;
using morvu::PinFormatMatches;

namespace {

// Writes the lowest byte first, as the format block's fields are laid out: 0x32595559 is stored as
// 59 55 59 32, the letters YUY2. The block must already reach at least four bytes past the offset,
// since nothing here makes it grow.
void Put32(std::vector<uint8_t>& block, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        block[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A VIDEOINFOHEADER (88 bytes): rectangles, rates, frame time, then the
// bitmap header with width at 52, height at 56, bit count at 62,
// compression at 64 and image size at 68.
asf::MediaType Video(int32_t width, int32_t height, uint32_t imageBytes = 320 * 240 * 2)
{
    // The image size does not follow the width and height. Its default, 320 * 240 * 2 = 153600,
    // stays the same for a width of 321, so such a case differs in its dimensions alone.
    asf::MediaType type;
    type.majorType = asf::ids::kMediaTypeVideo;
    type.subType = asf::ids::kSubtypeYuy2;
    type.formatType = asf::ids::kFormatVideoInfo;
    type.format.assign(88, 0);
    Put32(type.format, 24, static_cast<uint32_t>(width));  // target rectangle
    Put32(type.format, 28, static_cast<uint32_t>(height));
    // The bitmap header states its own size, 40 bytes, which takes it from offset 48 to the end of
    // the block at 88.
    Put32(type.format, 48, 40);
    Put32(type.format, 52, static_cast<uint32_t>(width));
    Put32(type.format, 56, static_cast<uint32_t>(height));
    type.format[62] = 16;
    Put32(type.format, 64, 0x32595559);  // YUY2
    Put32(type.format, 68, imageBytes);
    return type;
}

asf::MediaType Wave()
{
    asf::MediaType type;
    type.majorType = asf::ids::kMediaTypeAudio;
    type.formatType = asf::ids::kFormatWaveFormatEx;
    type.format = {0x11, 0, 1, 0, 0x22, 0x56, 0, 0, 0x5c, 0x2b, 0, 0, 0, 2, 4, 0, 2, 0, 0xf9, 3};
    return type;
}

}  // namespace

TEST(PinFormatMatch, OfferedTypesAreTakenOnlyWhenTheyDescribeTheReadersFormat)
{
    const asf::MediaType video = Video(320, 240);
    asf::MediaType otherRects = video;
    // Offset 20 lies in the target rectangle, which covers bytes 16 to 31.
    otherRects.format[20] = 7;
    asf::MediaType otherSubtype = video;
    otherSubtype.subType = asf::ids::kSubtypeMjpg;
    asf::MediaType shortBlock = video;
    // Sixty bytes still hold the width and height but end before the bit count, so the match must
    // fail on the length.
    shortBlock.format.resize(60);
    asf::MediaType longerWave = Wave();
    longerWave.format.push_back(0);
    asf::MediaType otherWave = Wave();
    // The sample rate of a wave format starts at offset 4.
    otherWave.format[4] = 0x44;
    asf::MediaType noBlock = Wave();
    noBlock.format.clear();

    // Each row pairs an offered type with the reader's, and the order matters: extra bytes on the
    // offered side are accepted, missing ones are not. Heights match whatever their sign. INT_MIN
    // needs its own rows because it has no positive counterpart in 32 bits: its magnitude,
    // 2147483648, is one more than INT_MAX.
    const struct {
        const char* what;
        asf::MediaType offered;
        asf::MediaType reader;
        bool taken;
    } cases[] = {
        {"the same video type", video, video, true},
        {"other rectangles", otherRects, video, true},
        {"the frame the other way up", Video(320, -240), video, true},
        {"another width", Video(321, 240), video, false},
        {"another image size", Video(320, 240, 1), video, false},
        {"another subtype", otherSubtype, video, false},
        {"a block shorter than the reader's", shortBlock, video, false},
        {"the smallest height against itself", Video(320, INT_MIN), Video(320, INT_MIN), true},
        {"the smallest height against the largest", Video(320, INT_MIN), Video(320, INT_MAX), false},
        {"the same wave format", Wave(), Wave(), true},
        {"a wave format with more bytes", longerWave, Wave(), true},
        {"another sample rate", otherWave, Wave(), false},
        {"no block offered for a reader without one", noBlock, noBlock, true},
        {"no block offered for a reader with one", noBlock, Wave(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PinFormatMatches(c.offered, c.reader), c.taken) << c.what;
}

TEST(PinFormatMatch, APinOffersTheReadersFormatWithoutItsRectangles)
{
    const asf::MediaType video = Video(320, 240);
    const asf::MediaType offered = OfferedPinFormat(video);
    ASSERT_EQ(offered.format.size(), video.format.size());
    // The source and target rectangles take 16 bytes each at the front of the block.
    for (size_t i = 0; i < 32; ++i)
        EXPECT_EQ(offered.format[i], 0) << i;
    EXPECT_TRUE(std::equal(offered.format.begin() + 32, offered.format.end(), video.format.begin() + 32));
    // A pin has to accept the type it offers itself, even though the rectangles now differ from
    // the reader's.
    EXPECT_TRUE(PinFormatMatches(offered, video));
    // A wave format has no rectangles, so its first bytes must not be cleared.
    EXPECT_EQ(OfferedPinFormat(Wave()), Wave());
}
