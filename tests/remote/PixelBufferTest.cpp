/*
 * Checks colour conversion, drawing into a memory buffer, and reading colours back from a frame.
 * The fixture fills a small buffer with a ramp in which a pixel's value tells its place, so a
 * misplaced copy shows up as a wrong number. The width test instead compares the buffer's raw
 * bytes with a model array changed in step with it. The last test lays out pixel bytes by hand in
 * both byte orders and reads them through the frame.
 */
#include "remote/pixels/MemoryPixelBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "remote/display/MemoryFrameDisplay.h"
#include "remote/rfb/CAvException.h"

namespace morvu {
namespace {

TEST(PixelFormat, ConvertsBetweenPixelsAndColours)
{
    const PixelFormat rgb565 = PixelFormat::Rgb565();
    const PixelFormat bgr233 = PixelFormat::TrueColour8();
    // Full red is 31 at shift 11, which gives 0xF800; in the 8-bit format red sits in the low
    // three bits, so it gives 7.
    EXPECT_EQ(rgb565.pixelFromRGB(65535, 0, 0), 0xF800u);
    EXPECT_EQ(rgb565.pixelFromRGB(0, 65535, 0), 0x07E0u);
    EXPECT_EQ(bgr233.pixelFromRGB(65535, 0, 0), 0x07u);
    EXPECT_EQ(bgr233.pixelFromRGB(65535, 65535, 65535), 0xFFu);

    Colour c;
    rgb565.rgbFromPixel(0x07E0, nullptr, &c);
    EXPECT_EQ(c, (Colour{0, 65535, 0}));
    bgr233.rgbFromPixel(0xFF, nullptr, &c);
    EXPECT_EQ(c, (Colour{65535, 65535, 65535}));

    // Every pixel of the formats the client uses survives the round trip.
    for (const PixelFormat& pf : {rgb565, bgr233}) {
        // The shift bounds the loop at 65536 or 256 pixels; a 32-bit format could not use it,
        // since shifting a 32-bit value by 32 is undefined.
        for (std::uint32_t p = 0; p < (1u << pf.bitsPerPixel); ++p) {
            pf.rgbFromPixel(p, nullptr, &c);
            ASSERT_EQ(pf.pixelFromRGB(c.red, c.green, c.blue), p);
        }
    }
}

// A component with maximum 0, or with a shift beyond the pixel's bits, must decode to 0 and add
// nothing when encoded. Blue keeps 5 bits at shift 0, so it still gives 65535 one way and 0x1F the
// other. The colour starts as 1,1,1 so that a component left unwritten would be noticed.
TEST(PixelFormat, ToleratesFormatsFromHostileStreams)
{
    PixelFormat pf = PixelFormat::Rgb565();
    pf.redMax = 0;
    pf.greenShift = 200;
    Colour c{1, 1, 1};
    pf.rgbFromPixel(0xFFFF, nullptr, &c);
    EXPECT_EQ(c, (Colour{0, 0, 65535}));
    EXPECT_EQ(pf.pixelFromRGB(65535, 65535, 65535), 0x1Fu);
}

// An 8 by 6 buffer of 16-bit pixels numbered from 1 in row order: pixel (x, y) holds y * 8 + x +
// 1, so the corners on the diagonal are 1 and 48.
class PixelBufferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PixelFormat pf = PixelFormat::Rgb565();
        buffer.setPF(pf);
        buffer.setSize(8, 6);
        std::vector<std::uint16_t> ramp(48);
        std::iota(ramp.begin(), ramp.end(), 1);
        buffer.imageRect({0, 0, 8, 6}, ramp.data());
    }
    // Assumes rows of 8 packed pixels, so it holds only until a test changes the buffer's width.
    std::uint16_t At(int x, int y) const
    {
        std::uint16_t v;
        std::memcpy(&v, buffer.data() + (y * 8 + x) * 2, 2);
        return v;
    }
    std::vector<std::uint16_t> All() const
    {
        std::vector<std::uint16_t> v(48);
        buffer.getImage(v.data(), buffer.bounds());
        return v;
    }
    MemoryPixelBuffer buffer;
};

TEST_F(PixelBufferTest, ClipsEveryDrawingToTheFrame)
{
    // Clipped to columns 6 and 7 of rows 4 and 5. Pixel (5, 5), just left of that, keeps its ramp
    // value 5 * 8 + 5 + 1 = 46.
    buffer.fillRect({6, 4, 20, 20}, 0xAAAA);
    EXPECT_EQ(At(7, 5), 0xAAAA);
    EXPECT_EQ(At(5, 5), 6 * 8 - 2);

    const std::uint16_t image[] = {1, 2, 3, 4, 5, 6};  // 3 x 2, of which only the left column is inside
    buffer.imageRect({7, 0, 10, 2}, image);
    EXPECT_EQ(At(7, 0), 1);
    // The second source row starts at 4, so clipping must not change the source stride of 3
    // pixels.
    EXPECT_EQ(At(7, 1), 4);

    // Clipped on the left and top, the image leaves just its last pixel inside: column 2 of row 1,
    // which is 6.
    buffer.imageRect({-2, -1, 1, 1}, image);
    EXPECT_EQ(At(0, 0), 6);

    // The delta is destination minus source, so rows 0 to 5 would be read from rows -7 to -2; with
    // no source inside the frame nothing may change.
    const auto before = All();
    buffer.copyRect({0, 0, 8, 6}, {0, 7});  // the whole source lies below the frame
    EXPECT_EQ(All(), before);
}

TEST_F(PixelBufferTest, OverlappingCopiesMatchACopyThroughScratch)
{
    // The deltas go both ways along each axis because the right copying order depends on
    // direction: moving down by one row from the top would read rows already overwritten and
    // repeat row 0 throughout.
    for (const Point delta : {Point{0, 1}, Point{0, -1}, Point{1, 0}, Point{-1, 0}, Point{2, 3}}) {
        // Restores the ramp, which the previous delta's copy has disturbed.
        SetUp();
        const auto before = All();
        // Cuts the moved frame back to the frame so that the source lies inside too: for delta 2,3
        // the destination is {2, 3, 8, 6} and the source {0, 0, 6, 3}.
        const Rect destination = Rect{0, 0, 8, 6}.Intersect(Rect{0, 0, 8, 6}.Translate(delta));
        buffer.copyRect(destination, delta);
        for (int y = destination.top; y < destination.bottom; ++y)
            for (int x = destination.left; x < destination.right; ++x)
                ASSERT_EQ(At(x, y), before[(y - delta.y) * 8 + (x - delta.x)]) << delta.x << "," << delta.y;
    }
}

TEST_F(PixelBufferTest, MasksPixelsAndKeepsThePictureWhenResized)
{
    const std::uint16_t pixels[] = {100, 101, 102, 103, 104, 105, 106, 107, 108};
    // One byte per row, leftmost pixel in the top bit. The rectangle's third column is x = 8,
    // outside the frame, so the set bits there must draw nothing.
    const std::uint8_t mask[] = {0xA0, 0x40, 0x20};  // x.x / .x. / ..x
    buffer.maskRect({6, 3, 9, 6}, pixels, mask);
    EXPECT_EQ(At(6, 3), 100);
    EXPECT_EQ(At(7, 3), 3 * 8 + 8);
    EXPECT_EQ(At(7, 4), 104);

    // Growing the width moves each row's offset, so pixels must be kept by coordinate: (7, 5) was
    // at index 47 and is now at 57, still 48. Added pixels read 0.
    buffer.setSize(10, 7);
    std::vector<std::uint16_t> grown(70);
    buffer.getImage(grown.data(), buffer.bounds());
    EXPECT_EQ(grown[0], 1);
    EXPECT_EQ(grown[5 * 10 + 7], 48);
    EXPECT_EQ(grown[6 * 10 + 9], 0);
}

// Fills and images of every width from one pixel to rows longer than a
// tile's, at several offsets, in each pixel size: each writes exactly its
// rectangle, and the pixels around it keep what they held.
TEST(PixelBuffer, FillsAndImagesOfEveryWidthWriteExactlyTheirRectangle)
{
    constexpr int kWidth = 200;
    constexpr int kHeight = 3;
    for (const int bits : {8, 16, 32}) {
        PixelFormat pf = PixelFormat::Rgb565();
        pf.bitsPerPixel = static_cast<std::uint8_t>(bits);
        const auto bytes = static_cast<std::size_t>(bits / 8);
        // 32 bits is handled apart because 1u << 32 is undefined.
        const std::uint32_t mask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
        MemoryPixelBuffer buffer;
        buffer.setPF(pf);
        buffer.setSize(kWidth, kHeight);
        std::vector<std::uint8_t> image(kWidth * bytes);
        for (std::size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<std::uint8_t>(0x40 + i * 7);
        for (int width = 1; width <= 150; ++width) {
            // Three starts near the left edge and one flush with the right edge; even 150 pixels
            // at 3 end at 153, so no rectangle is clipped.
            for (const int left : {0, 1, 3, kWidth - width}) {
                SCOPED_TRACE(testing::Message() << bits << " bits, " << width << " wide at " << left);
                const Rect rect{left, 1, left + width, 2};
                // Around the rectangle: bytes that no pixel value written here has.
                std::vector<std::uint8_t> expected(kWidth * kHeight * bytes, 0xEE);
                for (int y = 0; y < kHeight; ++y)
                    buffer.imageRect({0, y, kWidth, y + 1}, expected.data());
                // Cut to the pixel size: 0x78 for 8 bits, 0x5678 for 16.
                const std::uint32_t fill = 0x12345678u & mask;
                buffer.fillRect(rect, fill);
                for (int x = left; x < left + width; ++x)
                    std::memcpy(&expected[(kWidth + x) * bytes], &fill, bytes);
                // Compares all three rows, so a write that spills into the row above or below is
                // caught as well as one beside the rectangle.
                ASSERT_EQ(std::memcmp(buffer.data(), expected.data(), expected.size()), 0) << "fill";

                buffer.imageRect(rect, image.data());
                std::memcpy(&expected[(kWidth + left) * bytes], image.data(), width * bytes);
                ASSERT_EQ(std::memcmp(buffer.data(), expected.data(), expected.size()), 0) << "image";
            }
        }
    }
}

TEST(PixelBuffer, RefusesPixelSizesItCannotStore)
{
    MemoryPixelBuffer buffer;
    PixelFormat pf = PixelFormat::Rgb565();
    pf.bitsPerPixel = 24;
    EXPECT_THROW(buffer.setPF(pf), InternalErrException);
    // A storable format is set first, so the next throw can come only from the size.
    buffer.setPF(PixelFormat::Rgb565());
    EXPECT_THROW(buffer.setSize(16385, 1), InternalErrException);
}

// One maximum serves all three components, which suits 5-5-5 and 8-8-8 layouts but not 5-6-5,
// where green is wider.
PixelFormat TrueColour(int bits, int depth, bool bigEndian, int max, int redShift, int greenShift,
                       int blueShift)
{
    PixelFormat pf;
    pf.bitsPerPixel = static_cast<std::uint8_t>(bits);
    pf.depth = static_cast<std::uint8_t>(depth);
    pf.bigEndian = bigEndian ? 1 : 0;
    pf.trueColour = 1;
    pf.redMax = pf.greenMax = pf.blueMax = static_cast<std::uint16_t>(max);
    pf.redShift = static_cast<std::uint8_t>(redShift);
    pf.greenShift = static_cast<std::uint8_t>(greenShift);
    pf.blueShift = static_cast<std::uint8_t>(blueShift);
    return pf;
}

// A frame keeps each pixel as the wire carries it, so reading a colour back
// must honour the format's depth and byte order.
TEST(MemoryFrame, ColoursReadBackInEveryFormatAndByteOrder)
{
    PixelFormat bgr565 = PixelFormat::Rgb565();
    std::swap(bgr565.redShift, bgr565.blueShift);
    std::vector<PixelFormat> formats = {PixelFormat::TrueColour8(),
                                        PixelFormat::Rgb565(),
                                        bgr565,
                                        TrueColour(16, 15, false, 31, 10, 5, 0),
                                        TrueColour(32, 24, false, 255, 16, 8, 0),
                                        TrueColour(32, 24, false, 255, 0, 8, 16),
                                        TrueColour(32, 32, false, 255, 24, 16, 8)};
    // Taken before the loop, which appends a big-endian twin of each format and so would never end
    // if it tested the growing size.
    const std::size_t littleEndian = formats.size();
    for (std::size_t i = 0; i < littleEndian; ++i) {
        formats.push_back(formats[i]);
        formats.back().bigEndian = 1;
    }
    const Colour colours[] = {{65535, 0, 0}, {0, 65535, 0}, {0, 0, 65535}, {65535, 65535, 65535}, {0, 0, 0}};
    for (const PixelFormat& pf : formats) {
        SCOPED_TRACE(testing::Message()
                     << int(pf.bitsPerPixel) << " bits, depth " << int(pf.depth) << ", shifts "
                     << int(pf.redShift) << "/" << int(pf.greenShift) << "/" << int(pf.blueShift)
                     << (pf.bigEndian ? ", big-endian" : ", little-endian"));
        MemoryFrameDisplay::Frame frame{static_cast<int>(std::size(colours)), 1, pf, {}};
        const int bytes = pf.bitsPerPixel / 8;
        for (const Colour& c : colours) {
            const std::uint32_t pixel = pf.pixelFromRGB(c.red, c.green, c.blue);
            for (int b = 0; b < bytes; ++b) {
                // Picks the byte for position b: 0xF800 is stored as F8 00 in big-endian order and
                // as 00 F8 in little-endian.
                const int shift = 8 * (pf.bigEndian ? bytes - 1 - b : b);
                frame.pixels.push_back(static_cast<std::uint8_t>(pixel >> shift));
            }
        }
        for (int x = 0; x < frame.width; ++x) {
            const Colour got = frame.ColourAt(x, 0);
            // Compares the high 8 of 16 bits, leaving the low byte of a widened component free.
            EXPECT_EQ(got.red >> 8, colours[x].red >> 8) << "pixel " << x;
            EXPECT_EQ(got.green >> 8, colours[x].green >> 8) << "pixel " << x;
            EXPECT_EQ(got.blue >> 8, colours[x].blue >> 8) << "pixel " << x;
        }
    }
}

}  // namespace
}  // namespace morvu
