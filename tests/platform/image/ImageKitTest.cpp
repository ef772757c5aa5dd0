// The picture kit's platform-neutral core: formats by name and signature,
// the PNG, JPEG and BMP codecs, resampling, limits and safe file writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/image/BmpCodec.h"
#include "platform/image/Image.h"
#include "platform/image/ImageCodec.h"
#include "platform/image/ImageError.h"
#include "platform/image/ImageFormat.h"
#include "platform/image/JpegCodec.h"
#include "platform/image/PictureHeaders.h"
#include "platform/image/PngCodec.h"
#include "platform/image/Resample.h"
#include "tests/platform/image/ImageTestSupport.h"

using namespace tamo::image;
using tamo::image::test::PatternColor;
using tamo::image::test::Pictures;
using tamo::image::test::ReadBytes;

namespace {

// 32 by 24, four flat quarters: red, green / blue, white.
Image Pattern()
{
    // The halves split at x = 16 and y = 12, so (15, 11) is the last red pixel on its row and
    // column, and (16, 12) is already white. All four colours have alpha 0xFF, which lets the
    // tests that draw or encode the pattern expect opaque pixels back.
    Image image(32, 24);
    for (int32_t y = 0; y < image.Height(); ++y) {
        for (int32_t x = 0; x < image.Width(); ++x)
            image.SetPixel(x, y, PatternColor(x, y, image.Width(), image.Height()));
    }
    return image;
}

// The largest difference over the four bytes of a pixel, alpha included, so one bad channel is not
// averaged away. For 0xFF808080 and 0xFF7F8083 the differences are 3, 0, 1 and 0, and the result
// is 3.
int ChannelDistance(uint32_t a, uint32_t b)
{
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(
            worst, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return worst;
}

Image Decode(const std::string& bytes)
{
    return DecodeImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Turns a refusal into its code so that a table can compare it. A decode that succeeds is recorded
// as a failure before the fallback value is returned, so a case that expects kUnsupported cannot
// pass by accident. An exception of another type is not caught and fails the calling test.
ImageErrorCode DecodeError(const std::string& bytes)
{
    try {
        Decode(bytes);
    } catch (const ImageError& error) {
        return error.Code();
    }
    ADD_FAILURE() << "decoded";
    return ImageErrorCode::kUnsupported;
}

}  // namespace

TEST(ImageFormat, SaveFormatFollowsTheExtension)
{
    // Case does not matter, and a name with no extension or with only a final dot falls back to
    // JPEG. An extension that is present but unknown gives kNone instead. The dot of a folder name
    // counts as well: "dir.v2/page" gives kNone, not the JPEG fallback.
    const struct {
        const char* path;
        ImageFormat format;
    } cases[] = {
        {"page.png", ImageFormat::kPng},     {"PAGE.PNG", ImageFormat::kPng},
        {"a.b.Jpeg", ImageFormat::kJpeg},    {"x.jpg", ImageFormat::kJpeg},
        {"x.bmp", ImageFormat::kBmp},        {"x.gif", ImageFormat::kGif},
        {"noextension", ImageFormat::kJpeg}, {"trailingdot.", ImageFormat::kJpeg},
        {"x.tiff", ImageFormat::kNone},      {"dir.v2/page", ImageFormat::kNone},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFromExtension(c.path), c.format) << c.path;
}

TEST(ImageFormat, SignaturesNameTheFormat)
{
    const struct {
        const char* file;
        ImageFormat format;
    } cases[] = {
        {"pattern.png", ImageFormat::kPng},         {"pattern.jpg", ImageFormat::kJpeg},
        {"pattern.gif", ImageFormat::kGif},         {"pattern.bmp", ImageFormat::kBmp},
        {"pattern.ico", ImageFormat::kIco},         {"pattern.wmf", ImageFormat::kWmf},
        {"hostile-random.bin", ImageFormat::kNone},
    };
    for (const auto& c : cases) {
        // Only the bytes are handed over, never the file name, so the answer has to come from the
        // content.
        const std::string bytes = ReadBytes(Pictures() / c.file);
        EXPECT_EQ(SniffFormat(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), c.format)
            << c.file;
    }
    // A null pointer is valid input as long as the size is 0.
    EXPECT_EQ(SniffFormat(nullptr, 0), ImageFormat::kNone);
}

TEST(ImageCodecs, PngRoundTripIsExactWithAndWithoutAlpha)
{
    Image opaque = Pattern();
    Image translucent = Pattern();
    // One pixel with alpha 0x80 makes this image translucent. Its colour has to survive unchanged,
    // so a round trip that loses colour precision through premultiplied alpha would show up in the
    // comparison below.
    translucent.SetPixel(3, 4, 0x80123456u);
    for (const Image* original : {&opaque, &translucent}) {
        const Image back = Decode(EncodePng(*original));
        // The sizes are asserted first because a 24 by 32 image holds as many bytes as a 32 by 24
        // one, and the byte comparison alone would not tell them apart by length.
        ASSERT_EQ(back.Width(), original->Width());
        ASSERT_EQ(back.Height(), original->Height());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.Bits()), back.SizeBytes()),
                  std::string(reinterpret_cast<const char*>(original->Bits()), original->SizeBytes()));
    }
}

TEST(ImageCodecs, JpegKeepsFlatColoursAndFollowsQuality)
{
    const Image original = Pattern();
    const std::string fine = EncodeJpeg(original, 95);
    const std::string coarse = EncodeJpeg(original, 10);
    // The two files hold the same pixels, so a quality argument that was ignored would give equal
    // sizes and fail here.
    EXPECT_LT(coarse.size(), fine.size());
    const Image back = Decode(fine);
    ASSERT_EQ(back.Width(), 32);
    ASSERT_EQ(back.Height(), 24);
    // JPEG works in blocks of 8 by 8, and the colour edge at y = 12 cuts through the block row
    // from 8 to 15. Rows 4 and 19 lie in the block rows 0 to 7 and 16 to 23, and the columns 4 and
    // 27 are clear of the edge at x = 16, so each sample sits in a block of a single colour.
    // Moving a point next to an edge would measure ringing, not colour.
    for (auto [x, y] : {std::pair{4, 4}, {27, 4}, {4, 19}, {27, 19}})
        EXPECT_LE(ChannelDistance(back.PixelAt(x, y), original.PixelAt(x, y)), 8) << x << "," << y;
}

TEST(ImageCodecs, ImageMagickFilesDecodeToThePattern)
{
    for (const char* file : {"pattern.png", "pattern.jpg"}) {
        const Image image = LoadImageFile(Pictures() / file);
        ASSERT_EQ(image.Width(), 32) << file;
        ASSERT_EQ(image.Height(), 24) << file;
        // PNG is lossless and must match exactly, while JPEG may be off by up to 8 in a channel.
        const int tolerance = std::string(file).ends_with(".jpg") ? 8 : 0;
        // The four corners show that the picture is neither flipped nor mirrored, since each has
        // its own colour. The last two points are the centres of the red and the white quarter.
        for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 23}, {31, 23}, {8, 6}, {24, 18}})
            EXPECT_LE(ChannelDistance(image.PixelAt(x, y), PatternColor(x, y, 32, 24)), tolerance) << file;
    }
}

TEST(ImageCodecs, BmpIsA24BitBottomUpFile)
{
    Image image(3, 2);
    image.SetPixel(0, 0, 0xFF112233u);  // top-left
    image.SetPixel(2, 1, 0xFFAABBCCu);  // bottom-right
    const std::string bmp = EncodeBmp(image);
    const size_t rowBytes = 12;  // 9 bytes of pixels padded to 4
    // 54 is the file header of 14 bytes plus the information header of 40. With two rows of 12
    // bytes the file comes to 78, so a missing row padding would show as 72.
    ASSERT_EQ(bmp.size(), 54 + 2 * rowBytes);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    // The bit count is 14 bytes into the information header, which itself starts at byte 14.
    EXPECT_EQ(static_cast<uint8_t>(bmp[28]), 24);  // bits per pixel
    // The first stored row is the bottom one.
    EXPECT_EQ(bmp.substr(54 + 6, 3), "\xCC\xBB\xAA");
    // The top row follows one padded row later, at byte 66. Its first pixel 0xFF112233 is stored
    // as blue, green, red: 33 22 11. Alpha has no place in 24 bits and is dropped.
    EXPECT_EQ(bmp.substr(54 + rowBytes, 3), "\x33\x22\x11");
}

TEST(ImageCodecs, HostilePicturesFailCleanly)
{
    const struct {
        const char* file;
        ImageErrorCode code;
    } cases[] = {
        {"hostile-truncated.png", ImageErrorCode::kCorrupt},
        {"hostile-truncated.jpg", ImageErrorCode::kCorrupt},
        {"hostile-huge.png", ImageErrorCode::kTooLarge},
        {"hostile-dense.png", ImageErrorCode::kTooLarge},
        {"hostile-huge.jpg", ImageErrorCode::kTooLarge},
    };
    // The code matters as well as the refusal: a truncated file is corrupt, whereas one that asks
    // for too many pixels is too large, even if its data is otherwise damaged.
    for (const auto& c : cases)
        EXPECT_EQ(DecodeError(ReadBytes(Pictures() / c.file)), c.code) << c.file;
    EXPECT_EQ(DecodeError(""), ImageErrorCode::kUnsupported);
    // Only the exception type is pinned for random bytes; which code they get is left open.
    EXPECT_THROW(Decode(ReadBytes(Pictures() / "hostile-random.bin")), ImageError);
}

TEST(ImageLimits, SizesAreCheckedBeforeAllocation)
{
    // 16384 is the longest side allowed, and both sides may reach it at once, which at four bytes
    // a pixel is 1 GiB.
    EXPECT_NO_THROW(Image::CheckSize(16384, 16384));
    // Each side is tested on its own just past the limit, then zero and negative sides. The sizes
    // are 64 bits wide so that a forged value reaches the check without wrapping; 100000 by 100000
    // is 10,000,000,000 pixels, more than 32 bits can count.
    for (auto [w, h] : {std::pair<int64_t, int64_t>{16385, 1}, {1, 16385}, {0, 5}, {5, -1}, {100000, 100000}})
        EXPECT_THROW(Image::CheckSize(w, h), ImageError) << w << "x" << h;
    EXPECT_TRUE(Image::FitsEncodedSize(1024, 1024, 10));      // within the free allowance
    EXPECT_FALSE(Image::FitsEncodedSize(16384, 16384, 100));  // 200 bytes cannot hold 1 GiB
    // The same 1 GiB picture is accepted from 1 MiB of data, which is 1024 decoded bytes for each
    // encoded one. From 100 bytes it would be more than ten million for each, and that is refused.
    EXPECT_TRUE(Image::FitsEncodedSize(16384, 16384, 1 << 20));
}

TEST(Resample, FlatStaysFlatAndShrinkingAverages)
{
    Image flat(300, 200);
    flat.Fill(0xFF336699u);
    // Neither 300 / 7 nor 200 / 5 gives the same neat ratio in both directions, since the first is
    // about 42.86, so source pixels are shared between output pixels. The exact comparison fails
    // if the weights of an output pixel do not add up to one.
    const Image small = Resample(flat, 7, 5);
    for (int32_t y = 0; y < small.Height(); ++y) {
        for (int32_t x = 0; x < small.Width(); ++x)
            EXPECT_EQ(small.PixelAt(x, y), 0xFF336699u);
    }

    // A one-pixel checkerboard shrunk four times is an even grey, where
    // picking pixels would give black or white.
    Image checker(64, 64);
    for (int32_t y = 0; y < 64; ++y) {
        for (int32_t x = 0; x < 64; ++x)
            checker.SetPixel(x, y, (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u);
    }
    // Each output pixel stands for a block of 4 by 4 with eight white and eight black pixels,
    // whose mean is 127.5. The tolerance of 3 allows for rounding and for a wider filter. It also
    // pins averaging of the stored values: a mean taken in linear light would come out near 188.
    const Image grey = Resample(checker, 16, 16);
    for (auto [x, y] : {std::pair{3, 3}, {8, 9}, {12, 4}})
        EXPECT_LE(ChannelDistance(grey.PixelAt(x, y), 0xFF808080u), 3);

    // Enlarged ten times, (10, 10) falls near source pixel (1, 1) and (310, 230) near (31, 23),
    // both far from a colour edge. They must be exact, so the image border must not be darkened by
    // weights that fall outside the source.
    const Image big = Resample(Pattern(), 320, 240);
    EXPECT_EQ(big.PixelAt(10, 10), 0xFFFF0000u);
    EXPECT_EQ(big.PixelAt(310, 230), 0xFFFFFFFFu);
    // A target side of 0 is an error, but an empty source is not: it yields an empty image.
    EXPECT_THROW(Resample(flat, 0, 10), ImageError);
    EXPECT_TRUE(Resample(Image(), 10, 10).IsEmpty());
}

TEST(ImageFiles, SaveReplacesTheTargetOnlyWhenComplete)
{
    const std::filesystem::path folder = tamo::image::test::OutputFolder() / "image-files";
    // An existing folder is kept, so a file left from an earlier run is still there and is counted
    // at the end of the test.
    std::filesystem::create_directories(folder);
    const std::filesystem::path target = folder / "saved.png";
    {
        // The inner scope closes the stream before any save, because on Windows a file that is
        // still open can block its replacement.
        std::ofstream old(target, std::ios::binary);
        old << "old contents";
    }
    // An unknown format and an empty picture fail before the file is touched.
    EXPECT_THROW(SaveImageFile(Pattern(), target, ImageFormat::kNone), ImageError);
    EXPECT_THROW(SaveImageFile(Image(), target, ImageFormat::kPng), ImageError);
    EXPECT_EQ(ReadBytes(target), "old contents");
    // A folder that does not exist reports the failure.
    try {
        SaveImageFile(Pattern(), folder / "missing" / "x.png", ImageFormat::kPng);
        ADD_FAILURE() << "saved into a missing folder";
    } catch (const ImageError& error) {
        // The "missing" subfolder is never created, so the picture and format are good and only
        // the writing can fail.
        EXPECT_EQ(error.Code(), ImageErrorCode::kWriteFailed);
    }

    SaveImageFile(Pattern(), target, ImageFormat::kPng);
    // The bottom-right pixel is white in the pattern, which shows that the old text was replaced
    // by a complete PNG.
    EXPECT_EQ(LoadImageFile(target).PixelAt(31, 23), 0xFFFFFFFFu);
    size_t files = 0;
    // After one successful save and three failed ones, only saved.png may be in the folder.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u) << "a temporary file was left behind";
}

// The headers of the formats the system's codecs read are checked here
// first, on every platform; a BMP with an alpha mask is read here.
TEST(PictureHeaderChecks, BitmapWithAnAlphaMaskKeepsItsStraightAlpha)
{
    const std::string bmp = ReadBytes(Pictures() / "alpha.bmp");
    const std::string rgba = ReadBytes(Pictures() / "alpha.rgba");
    const Image image = DecodeImage(reinterpret_cast<const uint8_t*>(bmp.data()), bmp.size());
    ASSERT_EQ(image.Width(), 8);
    ASSERT_EQ(image.Height(), 4);
    // This also guards the pointer arithmetic below, which reads 128 bytes without a check of its
    // own.
    ASSERT_EQ(rgba.size(), 8u * 4u * 4u);
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            // The reference file holds four bytes a pixel in the order red, green, blue, alpha,
            // rows from the top. Pixel (3, 2) starts at (2 * 8 + 3) * 4 = 76. The bytes are
            // widened to uint32_t before the shift, since an alpha of 128 or more shifted by 24 as
            // an int would reach the sign bit.
            const auto* p = reinterpret_cast<const uint8_t*>(rgba.data()) + (y * 8 + x) * 4;
            const uint32_t expected =
                uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
            EXPECT_EQ(image.PixelAt(x, y), expected) << x << "," << y;
        }
    }
}

TEST(PictureHeaderChecks, ImpossibleHeadersAreCorrupt)
{
    std::string bmp = ReadBytes(Pictures() / "alpha.bmp");
    const std::string gif = ReadBytes(Pictures() / "hostile-zero-screen.gif");
    const std::string frameOutside = ReadBytes(Pictures() / "hostile-frame-outside.gif");
    std::string noFrame = ReadBytes(Pictures() / "placed-frame.gif");
    // A GIF's signature and logical screen descriptor take 13 bytes, and a colour table of two
    // entries takes 6 more, so the first block after them starts at byte 19.
    noFrame[13 + 6] = ';';  // the trailer where the frame begins
    std::string ico = ReadBytes(Pictures() / "pattern.ico");
    std::string noIcons = ico;
    // Bytes 4 and 5 of an ICO are the image count, low byte first; clearing the low one gives 0
    // for any count below 256.
    noIcons[4] = 0;
    std::string iconOutside = ico;
    // The directory header takes 6 bytes and the offset sits 12 bytes into the first entry.
    // Setting its highest byte to 0x7F puts the image at 0x7F000000 or beyond, close to 2 GiB,
    // while the value stays positive even as a signed number.
    iconOutside[6 + 12 + 3] = 0x7F;  // the first image's offset
    std::string bmpCut = bmp.substr(0, bmp.size() - 5);
    std::string bmpHugeInfo = bmp;
    // The information header's own size starts at byte 14, and this is its highest byte, so the
    // header claims almost 2 GiB.
    bmpHugeInfo[14 + 3] = 0x7F;
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"GIF with a logical screen of 0 by 0", gif},
        {"GIF cut in its colour table", gif.substr(0, 15)},
        {"GIF whose first frame runs off its logical screen", frameOutside},
        {"GIF without a frame", noFrame},
        {"ICO without images", noIcons},
        {"ICO image outside the file", iconOutside},
        {"BMP with alpha cut in its pixels", bmpCut},
        {"BMP information header beyond the file", bmpHugeInfo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            DecodeImage(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
            ADD_FAILURE() << "decoded";
        } catch (const ImageError& e) {
            EXPECT_EQ(e.Code(), ImageErrorCode::kCorrupt) << e.what();
        }
    }
}

// The size a PNG, JPEG or BMP header states, read without decoding: the
// files ImageMagick made of 32 by 24 and 8 by 4, and a forged JPEG that
// states 65000 by 65000. Other formats state nothing read here.
TEST(PictureHeaderChecks, DeclaredSizeIsWhatTheHeaderStates)
{
    // 65000 is far above the side limit of 16384 and is still reported without an exception:
    // stating a size is separate from accepting it. A format that states nothing returns false and
    // must leave both sizes at 0.
    const struct {
        const char* file;
        bool stated;
        int64_t width;
        int64_t height;
    } cases[] = {
        {"pattern.png", true, 32, 24},
        {"pattern.jpg", true, 32, 24},
        {"pattern.bmp", true, 32, 24},
        {"alpha.bmp", true, 8, 4},
        {"hostile-huge.jpg", true, 65000, 65000},
        {"pattern.gif", false, 0, 0},
        {"pattern.ico", false, 0, 0},
        {"pattern.wmf", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string bytes = ReadBytes(Pictures() / c.file);
        int64_t width = 0;
        int64_t height = 0;
        EXPECT_EQ(PictureHeaders::DeclaredSize(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                               width, height),
                  c.stated);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
}

TEST(PictureHeaderChecks, DeclaredSizeOfAHeaderCutShortIsCorrupt)
{
    const std::string png = ReadBytes(Pictures() / "pattern.png");
    const std::string jpeg = ReadBytes(Pictures() / "hostile-huge.jpg");
    const std::string bmp = ReadBytes(Pictures() / "pattern.bmp");
    std::string scanFirst = jpeg;
    // Bytes 0 and 1 are the start-of-image marker and byte 2 is the 0xFF of the next one, so byte
    // 3 is the type of the first segment. 0xDA makes it a start of scan, after which no frame
    // header can be expected.
    scanFirst[3] = static_cast<char>(0xDA);  // the scan before the frame header
    // The cuts fall inside the fields that are needed. A PNG keeps its width in bytes 16 to 19 and
    // its height in 20 to 23, so 20 bytes hold only the width. A BMP's width is in bytes 18 to 21,
    // so 20 bytes end in the middle of it. Unlike a format that states no size, these must throw
    // and not return false.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"PNG cut in its header", png.substr(0, 20)},
        {"JPEG cut in its frame header", jpeg.substr(0, 8)},
        {"JPEG cut before its frame header", jpeg.substr(0, 3)},
        {"JPEG whose scan comes first", scanFirst},
        {"BMP cut in its information header", bmp.substr(0, 20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int64_t width = 0;
        int64_t height = 0;
        try {
            PictureHeaders::DeclaredSize(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(),
                                         width, height);
            ADD_FAILURE() << "read " << width << " x " << height;
        } catch (const ImageError& e) {
            EXPECT_EQ(e.Code(), ImageErrorCode::kCorrupt) << e.what();
        }
    }
}

// 16 bits a channel with no colour chunks are sRGB samples, as every other
// reader takes them: the colours and alpha come out as ImageMagick reads them.
TEST(PngColours, SixteenBitSamplesAreSrgbNotLinearLight)
{
    const std::string png = ReadBytes(Pictures() / "deep16.png");
    const std::string rgba = ReadBytes(Pictures() / "deep16.rgba");
    const Image image = DecodeImage(reinterpret_cast<const uint8_t*>(png.data()), png.size());
    ASSERT_EQ(image.Width(), 8);
    ASSERT_EQ(image.Height(), 4);
    ASSERT_EQ(rgba.size(), 8u * 4u * 4u);
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            const auto* p = reinterpret_cast<const uint8_t*>(rgba.data()) + (y * 8 + x) * 4;
            const uint32_t expected =
                uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
            // One step is allowed for rounding 16 bits down to 8. Treating the samples as linear
            // light would be far outside it: a half-bright sample would come out near 188 where
            // 128 is expected.
            EXPECT_LE(ChannelDistance(image.PixelAt(x, y), expected), 1) << x << "," << y;
        }
    }
}
