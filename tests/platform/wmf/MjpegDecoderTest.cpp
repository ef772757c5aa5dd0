#include "platform/wmf/codec/MjpegDecoder.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/wmf/codec/MjpegEncoder.h"

namespace tamo::wmf {
namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// A YUY2 frame of four flat colour bands, easy for JPEG to keep.
std::vector<uint8_t> Bands()
{
    static constexpr uint8_t kColours[4][3] = {{81, 90, 240}, {145, 54, 34}, {41, 240, 110}, {210, 16, 146}};
    std::vector<uint8_t> frame(kWidth * kHeight * 2);
    for (int y = 0; y < kHeight; ++y) {
        const uint8_t* c = kColours[y * 4 / kHeight];
        for (int x = 0; x < kWidth; x += 2) {
            uint8_t* p = &frame[(y * kWidth + x) * 2];
            p[0] = c[0];
            p[1] = c[1];
            p[2] = c[0];
            p[3] = c[2];
        }
    }
    return frame;
}

TEST(MjpegDecoderTest, DecodesTheCameraStreamsPicturesBackToYuy2)
{
    const std::vector<uint8_t> frame = Bands();
    MjpegEncoder encoder;
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(encoder.Encode({FrameLayout::kYuy2, kWidth, kHeight, RowOrder::kTopDown}, frame, jpeg));
    MjpegDecoder decoder;
    std::vector<uint8_t> decoded;
    ASSERT_TRUE(decoder.DecodeToYuy2(jpeg, kWidth, kHeight, decoded));
    ASSERT_EQ(decoded.size(), frame.size());
    // Away from the band edges every byte comes back within JPEG's error.
    for (int y : {2, 14, 26, 38}) {
        for (int x = 4; x < kWidth - 4; ++x) {
            const size_t i = (y * kWidth + x) * 2;
            EXPECT_NEAR(decoded[i], frame[i], 6) << x << "," << y;
            EXPECT_NEAR(decoded[i + 1], frame[i + 1], 6) << x << "," << y;
        }
    }
}

TEST(MjpegDecoderTest, RefusesDamagedPicturesAndOtherSizes)
{
    MjpegEncoder encoder;
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(encoder.Encode({FrameLayout::kYuy2, kWidth, kHeight, RowOrder::kTopDown}, Bands(), jpeg));
    MjpegDecoder decoder;
    std::vector<uint8_t> out;
    EXPECT_FALSE(decoder.DecodeToYuy2(jpeg, kWidth * 2, kHeight, out)) << "size differs from the stream's";
    EXPECT_FALSE(decoder.DecodeToYuy2(std::span<const uint8_t>(jpeg.data(), 20), kWidth, kHeight, out));
    std::vector<uint8_t> garbage(500, 0x5A);
    EXPECT_FALSE(decoder.DecodeToYuy2(garbage, kWidth, kHeight, out));
    EXPECT_TRUE(decoder.DecodeToYuy2(jpeg, kWidth, kHeight, out)) << "usable after failures";
}

}  // namespace
}  // namespace tamo::wmf
