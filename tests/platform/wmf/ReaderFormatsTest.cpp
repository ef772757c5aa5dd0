// The formats the reader offers for a stream: Motion JPEG also as YUY2 of
// its frame, but only at a frame the decoder takes; the stored type always.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "platform/wmf/asf/ByteWriter.h"
#include "platform/wmf/codec/ReaderFormats.h"

using namespace tamo::wmf;

namespace {

// A Motion JPEG stream's type: VIDEOINFOHEADER with its BITMAPINFOHEADER.
asf::MediaType Mjpeg(int32_t width, int32_t height)
{
    asf::MediaType type;
    type.majorType = asf::ids::kMediaTypeVideo;
    type.subType = asf::ids::kSubtypeMjpg;
    type.formatType = asf::ids::kFormatVideoInfo;
    type.format.assign(asf::kVideoInfoHeaderBytes + asf::kBitmapInfoHeaderBytes, 0);
    asf::WriteVideoFrameSize(type, {width, height});
    return type;
}

}  // namespace

TEST(ReaderFormats, MotionJpegIsOfferedAsYuy2OnlyAtAFrameTheDecoderTakes)
{
    const asf::MediaType camera = Mjpeg(176, -144);
    const std::vector<asf::MediaType> offered = ReaderOutputFormats(camera);
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0].subType, asf::ids::kSubtypeYuy2);
    EXPECT_EQ(offered[0].sampleSizeBytes, 176u * 144u * 2u);
    EXPECT_EQ(offered[1], camera);

    for (const auto& [width, height] : {std::pair{176, INT_MIN}, std::pair{8194, 2}, std::pair{65536, 65536},
                                        std::pair{2, 8193}, std::pair{175, 144}, std::pair{0, 144}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        const asf::MediaType forged = Mjpeg(width, height);
        const std::vector<asf::MediaType> only = ReaderOutputFormats(forged);
        ASSERT_EQ(only.size(), 1u);
        EXPECT_EQ(only[0], forged);
    }
}
