// The picture kit on Windows: every format a page takes, through the
// system's codecs and GDI, drawn and written back.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/image/GdiImage.h"
#include "platform/image/ImageCodec.h"
#include "platform/image/ImageError.h"
#include "platform/image/Picture.h"
#include "tests/platform/image/ImageTestSupport.h"
#include "tests/platform/image/MetafileBytes.h"

using namespace tamo::image;
using tamo::image::test::PatternColor;
using tamo::image::test::Pictures;
using tamo::image::test::ReadBytes;

namespace {

// The file name stays behind, so the format that Picture reports comes from the bytes.
Picture Load(const char* file)
{
    const std::string bytes = ReadBytes(Pictures() / file);
    return Picture::FromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The picture drawn into a white 32-bit bitmap of `width` by `height`.
Image Drawn(const Picture& picture, int32_t width, int32_t height)
{
    // White is the ground that translucent pixels blend with, and it makes areas that were not
    // drawn stand out. The rendering is checked with EXPECT, not ASSERT, because the function
    // returns a value and the DC and bitmap still have to be released.
    Image white(width, height);
    white.Fill(0xFFFFFFFFu);
    HBITMAP bitmap = ImageToBitmap(white);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    EXPECT_TRUE(picture.Render(dc, RECT{0, 0, width, height}));
    // The bitmap is taken out of the DC before it is read and deleted, since GDI does not delete a
    // bitmap that is still selected.
    SelectObject(dc, previous);
    DeleteDC(dc);
    Image result = ImageFromBitmap(bitmap);
    DeleteObject(bitmap);
    return result;
}

// Gives each test its own COM apartment. Pictures that are local to a test body are destroyed
// before TearDown runs, so whatever they hold is released while COM is still initialized. A
// Picture kept as a fixture member would outlive it.
class ComThread : public ::testing::Test {
protected:
    void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    void TearDown() override { CoUninitialize(); }
};

}  // namespace

using PictureFormats = ComThread;

TEST_F(PictureFormats, EveryRasterFormatLoadsWithItsSizeAndPixels)
{
    const struct {
        const char* file;
        ImageFormat format;
        int tolerance;
    } cases[] = {
        {"pattern.png", ImageFormat::kPng, 0},  {"pattern.bmp", ImageFormat::kBmp, 0},
        {"pattern.gif", ImageFormat::kGif, 0},  {"pattern.ico", ImageFormat::kIco, 0},
        {"pattern.jpg", ImageFormat::kJpeg, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Picture picture = Load(c.file);
        EXPECT_EQ(picture.Format(), c.format);
        EXPECT_FALSE(picture.IsMetafile());
        ASSERT_EQ(picture.Width(), 32);
        ASSERT_EQ(picture.Height(), 24);
        const Image drawn = Drawn(picture, 32, 24);
        // The four corners catch a flipped or mirrored picture; (10, 5) and (20, 17) lie inside
        // the red and white quarters.
        for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 23}, {31, 23}, {10, 5}, {20, 17}}) {
            const uint32_t want = PatternColor(x, y, 32, 24);
            const uint32_t got = drawn.PixelAt(x, y);
            // The shifts 0, 8 and 16 cover blue, green and red. The alpha byte is left out of this
            // comparison.
            for (int shift = 0; shift < 24; shift += 8) {
                EXPECT_LE(std::abs(static_cast<int>((got >> shift) & 0xFF) -
                                   static_cast<int>((want >> shift) & 0xFF)),
                          c.tolerance)
                    << x << "," << y << std::hex << " got " << got << " want " << want;
            }
        }
    }
}

TEST_F(PictureFormats, WindowsMetafileTakesItsPlaceableSizeAndPlaysScaled)
{
    const Picture picture = Load("pattern.wmf");
    EXPECT_EQ(picture.Format(), ImageFormat::kWmf);
    EXPECT_TRUE(picture.IsMetafile());
    // The expected width depends on the screen's resolution, so it is read here and not assumed.
    // With 640 units at 192 to the inch, 96 dpi gives 320 pixels and 120 dpi gives 400.
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(picture.Width(), 640 * dpi / 192);
    // Played at twice the size, the red left half and the blue right half.
    const Image drawn = Drawn(picture, 400, 300);
    // These points are a quarter and three quarters of the way across the 400 pixels, well away
    // from the border between the colours.
    EXPECT_EQ(drawn.PixelAt(100, 150), 0xFFFF0000u);
    EXPECT_EQ(drawn.PixelAt(300, 150), 0xFF0000FFu);
    // Without a target rectangle the metafile is played at its own size, so the probe is taken as
    // a fraction of the width and holds at any dpi.
    const Image own = picture.ToImage();
    EXPECT_EQ(own.Width(), picture.Width());
    EXPECT_EQ(own.PixelAt(own.Width() / 4, own.Height() / 2), 0xFFFF0000u);
}

TEST_F(PictureFormats, GifKeepsUpToTwoHundredFiftySixColoursExactly)
{
    // Dividing by 3 makes tiles: x / 3 runs from 0 to 13 and y / 3 from 0 to 9, which gives 140
    // colours and fits a GIF palette. The largest values are 13 * 17 = 221 and 9 * 25 = 225, so no
    // channel spills into the next. Pixel (17, 11) is 0xFF554B4D.
    Image image(40, 30);  // 14 x 10 colours
    for (int32_t y = 0; y < 30; ++y) {
        for (int32_t x = 0; x < 40; ++x)
            image.SetPixel(x, y,
                           0xFF000000u | static_cast<uint32_t>((x / 3 * 17) << 16 | (y / 3 * 25) << 8 | 77));
    }
    const std::string gif = EncodeImage(image, ImageFormat::kGif);
    const Image back = DecodeImage(reinterpret_cast<const uint8_t*>(gif.data()), gif.size());
    ASSERT_EQ(back.Width(), 40);
    for (auto [x, y] : {std::pair{0, 0}, {39, 29}, {17, 11}})
        EXPECT_EQ(back.PixelAt(x, y), image.PixelAt(x, y));

    // More colours still make a GIF, with the colours the codec picked.
    Image many(64, 64);
    for (int32_t y = 0; y < 64; ++y) {
        for (int32_t x = 0; x < 64; ++x)
            many.SetPixel(x, y, 0xFF000000u | static_cast<uint32_t>(x * 4 << 16 | y * 4 << 8 | (x ^ y) * 4));
    }
    // All 4096 pixels differ, so colours must be merged. Which ones remain is up to the codec, and
    // only the width is checked.
    const std::string reduced = EncodeImage(many, ImageFormat::kGif);
    EXPECT_EQ(DecodeImage(reinterpret_cast<const uint8_t*>(reduced.data()), reduced.size()).Width(), 64);
}

// A first frame of 3 by 2 red pixels at (1, 2) on a white logical screen of
// 5 by 4 (ImageMagick shows the file so).
TEST_F(PictureFormats, GifFrameSmallerThanItsScreenIsPlacedOnIt)
{
    const std::string gif = ReadBytes(Pictures() / "placed-frame.gif");
    const Image image = DecodeImage(reinterpret_cast<const uint8_t*>(gif.data()), gif.size());
    ASSERT_EQ(image.Width(), 5);
    ASSERT_EQ(image.Height(), 4);
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 5; ++x) {
            // The frame covers columns 1 to 3 and rows 2 and 3; its lower edge is the loop's own
            // limit. Everything else must be opaque white, not transparent.
            const bool inFrame = x >= 1 && x < 4 && y >= 2;
            EXPECT_EQ(image.PixelAt(x, y), inFrame ? 0xFFFF0000u : 0xFFFFFFFFu) << x << "," << y;
        }
    }
}

TEST_F(PictureFormats, HostileFilesFailWithTheKitsError)
{
    for (const char* file : {"hostile-truncated.png", "hostile-truncated.jpg", "hostile-huge.png",
                             "hostile-dense.png", "hostile-huge.jpg", "hostile-zero.gif",
                             "hostile-zero-screen.gif", "hostile-frame-outside.gif", "hostile-random.bin"}) {
        SCOPED_TRACE(file);
        EXPECT_THROW(Load(file), ImageError);
    }
    const std::string wmf = ReadBytes(Pictures() / "pattern.wmf");
    // The placeable header takes 22 bytes and the metafile header 18 more. So 4 bytes hold only
    // the placeable key, 30 end inside the second header, and half the file falls short of its
    // stated length.
    for (size_t keep : {size_t{4}, size_t{30}, wmf.size() / 2}) {
        SCOPED_TRACE(keep);
        EXPECT_THROW(Picture::FromBytes(reinterpret_cast<const uint8_t*>(wmf.data()), keep), ImageError);
    }
}

// GDI spins forever on a record of size 0: every record is walked first.
TEST_F(PictureFormats, MetafilesWithAnUnsoundRecordNeverReachGdi)
{
    const std::string emf = tamo::image::test::SmallEmf();
    // The untouched metafile is loaded first, so the refusal below can only come from the one size
    // that is changed.
    const Picture sound = Picture::FromBytes(reinterpret_cast<const uint8_t*>(emf.data()), emf.size());
    EXPECT_EQ(sound.Format(), ImageFormat::kEmf);
    EXPECT_GT(sound.Width(), 0);
    std::string zero = emf;
    tamo::image::test::SetLe32(zero, tamo::image::test::kEmfMiddleRecordAt + 4, 0);
    EXPECT_THROW(Picture::FromBytes(reinterpret_cast<const uint8_t*>(zero.data()), zero.size()), ImageError);

    const std::string placeable = ReadBytes(Pictures() / "pattern.wmf");
    std::string wmfZero = placeable;
    // The offset counts from the metafile header, which in this file follows the placeable header
    // of 22 bytes. The size written is therefore at byte 40.
    tamo::image::test::SetLe32(wmfZero, 22 + tamo::image::test::kWmfMiddleRecordAt, 0);
    EXPECT_THROW(Picture::FromBytes(reinterpret_cast<const uint8_t*>(wmfZero.data()), wmfZero.size()),
                 ImageError);
}

// A 32-bit BI_RGB bitmap's fourth byte is padding; a bitmap with an alpha
// mask keeps its alpha and draws blended.
TEST_F(PictureFormats, ThirtyTwoBitBitmapsKeepAlphaOnlyWithAnAlphaMask)
{
    const Picture padded = Load("padded32.bmp");
    EXPECT_FALSE(padded.IsTranslucent());
    // The padding byte must not leak into alpha: the pixel comes out with alpha 0xFF whatever the
    // file holds there.
    EXPECT_EQ(padded.ToImage().PixelAt(1, 1), 0xFF3264C8u);
    const Picture masked = Load("alpha.bmp");
    EXPECT_TRUE(masked.IsTranslucent());
    // The alpha of 16 is read back as stored, although the picture is nearly transparent at this
    // pixel.
    EXPECT_EQ(masked.ToImage().PixelAt(0, 0) >> 24, 16u);
}

TEST_F(PictureFormats, BitmapsComeInOpaqueAndGoOutAsDibSections)
{
    HDC screen = GetDC(nullptr);
    // The bitmap is made for the screen DC, because a new memory DC holds a monochrome bitmap and
    // one compatible with it would have no colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 20, 10);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    RECT left{0, 0, 10, 10};
    HBRUSH brush = CreateSolidBrush(RGB(10, 200, 30));
    FillRect(dc, &left, brush);
    DeleteObject(brush);
    // The bitmap must leave the DC before ImageFromBitmap reads it and DeleteObject frees it.
    SelectObject(dc, previous);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);

    const Image image = ImageFromBitmap(bitmap);
    DeleteObject(bitmap);
    ASSERT_EQ(image.Width(), 20);
    // RGB(10, 200, 30) keeps red in the low byte, while an image pixel keeps it above green: 0x0A,
    // 0xC8, 0x1E under an alpha of 0xFF. The exact match needs a display with 8 bits a channel.
    EXPECT_EQ(image.PixelAt(5, 5), 0xFF0AC81Eu);
    EXPECT_THROW(ImageFromBitmap(nullptr), ImageError);

    // The first bitmap is already deleted, so the copy is built from the image alone. The caller
    // owns the new handle and deletes it.
    HBITMAP copy = ImageToBitmap(image);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(ImageFromBitmap(copy).PixelAt(5, 5), 0xFF0AC81Eu);
    DeleteObject(copy);
}
