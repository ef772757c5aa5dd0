#include "platform/wmf/codec/StreamInput.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdlib>

#include <jpeglib.h>

#include "platform/wmf/asf/AsfError.h"
#include "platform/wmf/asf/ByteWriter.h"

namespace tamo::wmf {
namespace {

namespace ids = asf::ids;

constexpr int kWidth = 64;
constexpr int kHeight = 48;

StreamProfile MjpegStream()
{
    StreamProfile stream;
    stream.number = 2;
    stream.mediaType.majorType = ids::kMediaTypeVideo;
    stream.mediaType.subType = ids::kSubtypeMjpg;
    stream.mediaType.formatType = ids::kFormatVideoInfo;
    stream.mediaType.format.resize(asf::kVideoInfoHeaderBytes + asf::kBitmapInfoHeaderBytes);
    asf::WriteVideoFrameSize(stream.mediaType, {kWidth, kHeight});
    return stream;
}

struct Rgb {
    int r, g, b;
};

// Four wide vertical bars: red, green, blue, white.
Rgb Expected(int x)
{
    static const Rgb kBars[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    return kBars[x * 4 / kWidth];
}

std::vector<uint8_t> DecodeRgb(std::span<const uint8_t> jpeg, int* width, int* height)
{
    jpeg_decompress_struct d{};
    jpeg_error_mgr errors{};
    d.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    *width = static_cast<int>(d.output_width);
    *height = static_cast<int>(d.output_height);
    std::vector<uint8_t> pixels(size_t(*width) * *height * 3);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = pixels.data() + size_t(d.output_scanline) * *width * 3;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return pixels;
}

void PutYuv(uint8_t* out, Rgb c, bool chroma, bool v)
{
    const double y = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
    if (!chroma) {
        *out = static_cast<uint8_t>(y + 0.5);
    } else {
        const double value = v ? 128 + 0.5 * c.r - 0.418688 * c.g - 0.081312 * c.b
                               : 128 - 0.168736 * c.r - 0.331264 * c.g + 0.5 * c.b;
        *out = static_cast<uint8_t>(std::clamp(value, 0.0, 255.0) + 0.5);
    }
}

std::vector<uint8_t> Frame(FrameLayout layout, RowOrder order)
{
    FrameFormat format{layout, kWidth, kHeight, order};
    std::vector<uint8_t> frame(format.FrameBytes());
    for (int y = 0; y < kHeight; ++y) {
        // Bottom rows are black so that a flipped picture shows.
        const bool black = y >= kHeight * 3 / 4;
        uint8_t* row =
            frame.data() + format.StrideBytes() * (order == RowOrder::kBottomUp ? kHeight - 1 - y : y);
        for (int x = 0; x < kWidth; ++x) {
            const Rgb c = black ? Rgb{0, 0, 0} : Expected(x);
            if (layout == FrameLayout::kYuy2) {
                PutYuv(row + x * 2, c, false, false);
                PutYuv(row + x * 2 + 1, c, true, x % 2 == 1);
            } else {
                const int bytes = layout == FrameLayout::kBgr24 ? 3 : 4;
                row[x * bytes] = uint8_t(c.b);
                row[x * bytes + 1] = uint8_t(c.g);
                row[x * bytes + 2] = uint8_t(c.r);
            }
        }
    }
    return frame;
}

asf::MediaType WithHeight(asf::MediaType type, int height)
{
    asf::WriteVideoFrameSize(type, {kWidth, height});
    return type;
}

TEST(MjpegStreamInput, CompressesEveryOfferedRawLayoutIntoTheRightPicture)
{
    StreamInput input(MjpegStream());
    ASSERT_EQ(input.Formats().size(), 3u);
    EXPECT_TRUE(input.EverySampleClean());
    struct Case {
        size_t format;
        FrameLayout layout;
        int height;  // as the input type gives it
        RowOrder order;
    };
    const Case cases[] = {
        {0, FrameLayout::kYuy2, kHeight, RowOrder::kTopDown},
        {1, FrameLayout::kBgr24, kHeight, RowOrder::kBottomUp},
        {1, FrameLayout::kBgr24, -kHeight, RowOrder::kTopDown},
        {2, FrameLayout::kBgrx32, kHeight, RowOrder::kBottomUp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.layout) * 10 + (c.height < 0));
        ASSERT_TRUE(input.SetType(WithHeight(input.Formats()[c.format], c.height)));
        const std::vector<uint8_t> frame = Frame(c.layout, c.order);
        const std::span<const uint8_t> jpeg = input.Convert(frame);
        ASSERT_GT(jpeg.size(), 100u);
        int width = 0, height = 0;
        const std::vector<uint8_t> rgb = DecodeRgb(jpeg, &width, &height);
        ASSERT_EQ(width, kWidth);
        ASSERT_EQ(height, kHeight);
        for (int y : {4, kHeight / 2, kHeight - 4}) {
            for (int x : {kWidth / 8, kWidth * 3 / 8, kWidth * 5 / 8, kWidth * 7 / 8}) {
                const Rgb want = y >= kHeight * 3 / 4 ? Rgb{0, 0, 0} : Expected(x);
                const uint8_t* got = rgb.data() + (size_t(y) * kWidth + x) * 3;
                EXPECT_NEAR(got[0], want.r, 24) << x << "," << y;
                EXPECT_NEAR(got[1], want.g, 24) << x << "," << y;
                EXPECT_NEAR(got[2], want.b, 24) << x << "," << y;
            }
        }
    }
    ASSERT_TRUE(input.SetType(input.Formats()[0]));
    EXPECT_THROW(input.Convert(std::vector<uint8_t>(kWidth * kHeight)), asf::AsfError) << "short frame";
}

TEST(MjpegStreamInput, AcceptsOnlyRawLayoutsOfTheStreamsFrameSize)
{
    StreamInput input(MjpegStream());
    asf::MediaType otherWidth = input.Formats()[1];
    asf::WriteVideoFrameSize(otherWidth, {kWidth * 2, kHeight});
    asf::MediaType compressed = MjpegStream().mediaType;
    asf::MediaType audio = input.Formats()[0];
    audio.majorType = ids::kMediaTypeAudio;
    const asf::MediaType refused[] = {otherWidth, compressed, audio, WithHeight(input.Formats()[0], -kHeight),
                                      WithHeight(input.Formats()[1], kHeight + 2)};
    for (const asf::MediaType& type : refused)
        EXPECT_FALSE(input.Accepts(type));
    EXPECT_FALSE(input.SetType(otherWidth));
    EXPECT_EQ(input.Type(), input.Formats()[0]) << "a refused type leaves the input as it was";
}

TEST(PassThroughStreamInput, AudioMustMatchTheStreamsWaveFormatAndSamplesPassUnchanged)
{
    StreamProfile audio;
    audio.number = 1;
    audio.mediaType.majorType = ids::kMediaTypeAudio;
    audio.mediaType.subType = ids::kSubtypePcm;
    audio.mediaType.formatType = ids::kFormatWaveFormatEx;
    asf::ByteWriter wave(audio.mediaType.format);
    for (uint16_t v : {1, 1})
        wave.U16(v);
    wave.U32(22050);
    wave.U32(44100);
    for (uint16_t v : {2, 16, 0})
        wave.U16(v);
    StreamInput input(audio);
    EXPECT_TRUE(input.EverySampleClean());
    asf::MediaType stereo = audio.mediaType;
    stereo.format[2] = 2;
    EXPECT_FALSE(input.Accepts(stereo));
    EXPECT_TRUE(input.Accepts(audio.mediaType));
    const std::vector<uint8_t> pcm{1, 2, 3, 4};
    EXPECT_EQ(input.Convert(pcm).data(), pcm.data());

    StreamProfile screen;
    screen.number = 3;
    screen.mediaType.majorType = *asf::Guid::Parse("{F5BC077A-BBCA-4CDB-961E-E9BE0CBBE6A5}");
    screen.mediaType.subType = *asf::Guid::Parse("{260ACA2A-F780-4212-82B6-766263CE3BEF}");
    EXPECT_FALSE(StreamInput(screen).EverySampleClean()) << "screen samples carry their own clean points";
}

}  // namespace
}  // namespace tamo::wmf
