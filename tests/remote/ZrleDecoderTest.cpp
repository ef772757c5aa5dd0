/*
 * Builds ZRLE tile bytes by hand, feeds them to the decoder through a scripted source, and
 * compares the pixels that reach a recording display with values worked out separately in each
 * test. Pixel tests go through DecodeOne, which decodes the same bytes twice, once through the
 * display's drawing calls and once into a frame the display offers, with a new source, display and
 * decoder for each pass. Most of them repeat this for several read-ahead steps, because how a
 * tile's bytes are split must not change its pixels. Other tests cover tile layout, data that must
 * be refused, the wire size of a pixel and the lookup of decoders by number.
 */
#include "remote/decode/ZrleDecoder.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "RecordingDisplay.h"
#include "UpdateScript.h"
#include "remote/rfb/CAvException.h"

namespace morvu::test {
namespace {

// One ZRLE rectangle: the length word, then the tile bytes. The scripted
// source serves compressed sections as they stand, so the tile bytes go in
// uncompressed and the length word is only passed on.
Bytes Zrle(const Bytes& tiles, std::uint32_t compressedLength = 1234)
{
    return Bytes().u32(compressedLength).append(tiles);
}

// Results of the two passes DecodeOne makes over the same tile bytes. The frame pass is given no
// list to fill, so the calls come from the first pass alone.
struct Decoded {
    std::vector<std::string> calls;
    std::vector<std::uint32_t> pixels;       // row by row, handed over through the display's calls
    std::vector<std::uint32_t> framePixels;  // the same, written straight into the display's frame
};

// The decoder reads tile bytes either one read at a time or from what the
// source hands out ahead, which may end anywhere in a tile: every case is
// decoded without read-ahead, in steps that end inside pixels and runs, and
// with the whole section at once.
constexpr std::size_t kReadAheadSteps[] = {0, 1, 2, 5, 4096};

// Straight into the frame, the rectangle lies inside a larger frame of
// this pixel value, which must stay around it: nothing a tile stores may
// pass its rows' ends.
constexpr std::uint32_t kAround = 0xA5;
// Width of the border on each side of the rectangle. A 5 by 3 tile is decoded at 3,3 to 8,6 inside
// a buffer of 11 by 9, so a store past either end of a row lands on a border pixel that is
// checked.
constexpr int kMargin = 3;

// Runs one decode and returns the rectangle's pixels row by row, with the border left out. On the
// way it checks what must hold after any good rectangle: all input consumed, compression switched
// off, frame released, border unchanged. Calls may be null when the caller has no use for the
// drawing calls.
std::vector<std::uint32_t> DecodeOnce(const PixelFormat& pf, int width, int height, const Bytes& tiles,
                                      std::size_t readAheadStep, bool intoFrame,
                                      std::vector<std::string>* calls)
{
    // Without a frame the margin is 0, so the buffer is exactly the rectangle and the border check
    // below has no pixels to look at.
    const int margin = intoFrame ? kMargin : 0;
    RecordingDisplay display(pf);
    display.offerFrame = intoFrame;
    display.buffer().setSize(width + 2 * margin, height + 2 * margin);
    // The fill has to come before the decode. It colours the rectangle too, so a pixel the decoder
    // leaves out reads 0xA5 and fails the comparison wherever another value is expected.
    display.buffer().fillRect(display.buffer().bounds(), kAround);
    UpdateScriptSource source(width, height, pf, Zrle(tiles));
    source.SetReadAheadStep(readAheadStep);
    ZrleDecoder decoder(&source);
    decoder.Decode({margin, margin, margin + width, margin + height}, &display);
    // The section is built a second time just for its size, four length bytes plus the tile. For
    // the solid tile 1, 9 the offset must be 6. Bytes the decoder was offered ahead but did not
    // use must therefore not count as read.
    EXPECT_EQ(source.Offset(), Zrle(tiles).data().size()) << "every tile byte read, none beyond";
    // What follows a rectangle on the wire lies outside its compressed section, so the decoder has
    // to leave that mode before it returns.
    EXPECT_FALSE(source.Compressed());
    EXPECT_EQ(display.held, 0) << "every hold of the frame released";
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < height + 2 * margin; ++y) {
        for (int x = 0; x < width + 2 * margin; ++x) {
            // Right and bottom are exclusive. With a margin of 3 and a width of 5, columns 3 to 7
            // are inside and column 8 is already border.
            const bool inside = x >= margin && x < margin + width && y >= margin && y < margin + height;
            if (inside)
                pixels.push_back(display.PixelAt(x, y));
            else
                EXPECT_EQ(display.PixelAt(x, y), kAround) << "at " << x << "," << y;
        }
    }
    if (calls)
        *calls = display.calls;
    return pixels;
}

// Decodes the same bytes by both output paths. Callers compare the two pixel lists with one
// expected list, so a difference between the paths shows even when one of them is right.
Decoded DecodeOne(const PixelFormat& pf, int width, int height, const Bytes& tiles, std::size_t readAheadStep)
{
    Decoded result;
    result.pixels = DecodeOnce(pf, width, height, tiles, readAheadStep, false, &result.calls);
    result.framePixels = DecodeOnce(pf, width, height, tiles, readAheadStep, true, nullptr);
    return result;
}

// A rectangle of 100 by 70 splits into tiles of at most 64 by 64, so the right column is 36 wide
// and the bottom row 6 high. The tiles come left to right and then down, as the list of fills
// below fixes.
TEST(ZrleDecoder, LaysTilesOutInRowsAndSwitchesCompressionAroundThem)
{
    const PixelFormat pf = PixelFormat::Rgb565();
    RecordingDisplay display(pf);
    display.buffer().setSize(100, 70);
    Bytes tiles;
    // Each tile is mode byte 1, a palette of one colour, followed by a 16-bit pixel with its low
    // byte first. Tile 3 is 1, 3, 0 and gives pixel value 3, so a pixel's value names the tile
    // that painted it.
    for (unsigned i = 0; i < 4; ++i)
        tiles.u8(1).u8(i).u8(0);  // solid tiles of pixel value i
    UpdateScriptSource source(100, 70, pf, Zrle(tiles, 77));
    ZrleDecoder decoder(&source);
    decoder.Decode({0, 0, 100, 70}, &display);

    EXPECT_EQ(display.calls, (std::vector<std::string>{"FillRect 0,0,64,64", "FillRect 64,0,100,64",
                                                       "FillRect 0,64,64,70", "FillRect 64,64,100,70"}));
    // The decoder must hand on the length word as it read it, once for the whole rectangle and not
    // once per tile.
    EXPECT_EQ(source.CompressedLengths(), std::vector<std::uint32_t>{77});
    EXPECT_FALSE(source.Compressed());
    // 99,69 is the last pixel of the fourth tile, and 10,65 lies one row below the top of the
    // third. They show that the fills landed in the buffer and were not just recorded.
    EXPECT_EQ(display.PixelAt(99, 69), 3u);
    EXPECT_EQ(display.PixelAt(10, 65), 2u);
}

// One rectangle and the pixels it must give, row by row, width times height of them. The cases are
// decoded with one byte per pixel, so palette and raw bytes in a tile are the pixel values
// themselves.
struct TileCase {
    const char* name;
    int width;
    int height;
    Bytes tile;
    std::vector<std::uint32_t> pixels;
};

std::vector<std::uint32_t> Repeat(std::uint32_t v, std::size_t n)
{
    return std::vector<std::uint32_t>(n, v);
}

// The first byte of a tile picks its mode: 0 is raw, 1 is solid, 2 to 16 give the size of a
// palette for packed indices, 128 is plain runs, and 130 and up are palette runs with that number
// less 128 as the palette size. A case built with 129 must come out solid, with no run bytes read
// after its colour.
TEST(ZrleDecoder, PaintsEachTileMode)
{
    // Packed indices are read from the top bits down. 0x1B is 00 01 10 11 and picks all four
    // colours in turn. 0x18, 0xBF is 00 01 10 00, then 10, and the six bits left over are padding,
    // although they would name a fourth colour that the palette of three lacks.
    const std::vector<TileCase> cases = {
        {"solid with one palette entry", 5, 3, Bytes().raw({1, 9}), Repeat(9, 15)},
        {"solid with the run-length flag", 2, 2, Bytes().raw({129, 4}), Repeat(4, 4)},
        {"raw", 3, 1, Bytes().raw({0, 7, 8, 9}), {7, 8, 9}},
        {"solid, a whole tile wide", 64, 2, Bytes().raw({1, 9}), Repeat(9, 128)},
        {"raw, a whole tile wide",
         64,
         2,
         [] {
             // Mode 0, then the values 1 to 128 over two rows of 64. They are all different, so a
             // row that is copied twice or shifted by one pixel cannot match.
             Bytes b = Bytes().u8(0);
             for (unsigned i = 0; i < 128; ++i)
                 b.u8(i + 1);
             return b;
         }(),
         [] {
             std::vector<std::uint32_t> v;
             for (std::uint32_t i = 0; i < 128; ++i)
                 v.push_back(i + 1);
             return v;
         }()},
        {"two colours, one bit each, most significant first",
         8,
         1,
         Bytes().raw({2, 10, 20, 0xAA}),
         {20, 10, 20, 10, 20, 10, 20, 10}},
        {"every row starts on a new byte",
         3,
         2,
         Bytes().raw({2, 10, 20, 0x40, 0xA0}),
         {10, 20, 10, 20, 10, 20}},
        {"two colours over whole and partial bytes",
         11,
         2,
         Bytes().raw({2, 10, 20, 0xF0, 0x20, 0x0F, 0xC0}),
         {20, 20, 20, 20, 10, 10, 10, 10, 10, 10, 20, 10, 10, 10, 10, 20, 20, 20, 20, 20, 20, 10}},
        {"four colours, two bits each", 4, 1, Bytes().raw({4, 1, 2, 3, 4, 0x1B}), {1, 2, 3, 4}},
        {"the padding bits of a row's last byte are no indices",
         5,
         1,
         Bytes().raw({3, 1, 2, 3, 0x18, 0xBF}),
         {1, 2, 3, 1, 3}},
        {"sixteen colours, four bits each",
         2,
         1,
         Bytes().raw({16, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0xF3}),
         {15, 3}},
        {"plain runs: 255 then 0 makes 256", 16, 17, Bytes().raw({128, 5, 255, 0, 6, 15}),
         [] {
             // The length bytes are added up and one is added to the sum: 255 + 0 + 1 is 256
             // pixels of 5, and 15 + 1 is 16 pixels of 6. Together they fill 16 * 17 = 272. A 255
             // means another length byte follows, so the 0 cannot be left out.
             auto v = Repeat(5, 256);
             v.insert(v.end(), 16, 6);
             return v;
         }()},
        {"palette runs: single index, then a run of 4",
         5,
         1,
         Bytes().raw({130, 10, 20, 0x01, 0x80, 3}),
         {20, 10, 10, 10, 10}},
        {"palette runs: single indices up to the last pixel",
         3,
         1,
         Bytes().raw({130, 10, 20, 0x00, 0x01, 0x00}),
         {10, 20, 10}},
        {"palette runs: a run ending the tile",
         4,
         1,
         Bytes().raw({131, 10, 20, 30, 0x02, 0x81, 2}),
         {30, 20, 20, 20}},
        {"palette runs: more than eight single indices in a row, then a run",
         12,
         1,
         Bytes().raw({131, 10, 20, 30, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 0x81, 1}),
         {10, 20, 30, 10, 20, 30, 10, 20, 30, 10, 20, 20}},
        // The next tile's bytes follow the last single indices: its mode
        // byte and pixels are no indices of this tile's palette.
        {"palette runs: single indices to the tile's end, another tile after them",
         66,
         1,
         Bytes().raw({130, 10, 20, 0x80, 2}).repeat(1, 61).raw({0, 0x7F, 0x7E}),
         [] {
             // 0x80, 2 is a run of 3 of palette entry 0, and the 61 single indices complete the
             // first tile's 64 pixels. The two columns left over are a raw tile, 0, 0x7F, 0x7E.
             auto v = Repeat(10, 3);
             v.insert(v.end(), 61, 20);
             v.push_back(0x7F);
             v.push_back(0x7E);
             return v;
         }()},
        // Its mode byte has the top bit set and names a colour past this
        // tile's palette: it is no run entry of this tile.
        {"palette runs: single indices to the tile's end, a run-length tile after them",
         66,
         1,
         Bytes().raw({130, 10, 20, 0x80, 2}).repeat(1, 61).raw({0x83, 7, 8, 9, 0x02, 0x00}),
         [] {
             // The first tile is filled as in the case before. Then 0x83 opens a tile with the
             // palette 7, 8, 9, whose indices 2 and 0 give 9 and 7.
             auto v = Repeat(10, 3);
             v.insert(v.end(), 61, 20);
             v.push_back(9);
             v.push_back(7);
             return v;
         }()},
    };
    for (const TileCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::size_t step : kReadAheadSteps) {
            SCOPED_TRACE("read-ahead step " + std::to_string(step));
            Decoded d;
            // The result is declared outside the macro because the macro puts its statement in a
            // scope of its own. An exception here ends the test, since there would be no pixels to
            // compare.
            ASSERT_NO_THROW(d = DecodeOne(PixelFormat::TrueColour8(), c.width, c.height, c.tile, step));
            EXPECT_EQ(d.pixels, c.pixels);
            EXPECT_EQ(d.framePixels, c.pixels) << "straight into the frame";
        }
    }
}

// Runs of every length from 1 up, then one long run to the tile's end, in
// each pixel size: each run covers exactly its own pixels, whatever the
// decoder stores past a run's end on the way.
TEST(ZrleDecoder, RunsOfEveryLengthCoverExactlyTheirPixels)
{
    struct Format {
        const char* name;
        PixelFormat pf;
        // Bytes a pixel takes in the tile data, which can be fewer than it takes in memory. With 8
        // bits per colour in a 32-bit pixel, the unused fourth byte is not sent.
        unsigned wireBytes;
    };
    const Format formats[] = {{"8 bits", PixelFormat::TrueColour8(), 1},
                              {"16 bits", PixelFormat::Rgb565(), 2},
                              {"32 bits, 3 on the wire", PixelFormat::Rgb888(), 3}};
    constexpr int kSide = 64;
    std::vector<int> runs;
    // The first 70 runs never exceed what is left, 4096 - 2485 being 1611, and the last run takes
    // the whole remainder. The lengths therefore add up to exactly one full tile and the loop ends
    // there.
    for (int length = 1, left = kSide * kSide; left > 0; ++length) {
        const int run = length <= 70 ? length : left;  // 1..70 make 2485, then one run of 1611
        runs.push_back(run);
        left -= run;
    }
    // Writes a run's length less one, as many bytes of 255 as fit and then the remainder. A run of
    // 70 is the single byte 69. A run of 1611 is 1610 = 6 * 255 + 80, so six bytes of 255 and then
    // 80. The remainder is written even when it is 0, because it ends the length.
    auto lengthBytes = [](Bytes& bytes, int run) {
        bytes.repeat(255, static_cast<std::size_t>((run - 1) / 255))
            .u8(static_cast<unsigned>((run - 1) % 255));
    };
    for (const Format& f : formats) {
        SCOPED_TRACE(f.name);
        // Pixel values differ in every wire byte, so a stray store shows.
        auto value = [&](std::size_t i) {
            // Neighbouring runs get different values because the index goes round by 7. The mask
            // keeps the bytes that are sent: value 1 is 0x5B5C5D in three bytes, 0x5C5D in two and
            // 0x5D in one.
            return (0x5A5A5Au + 0x010203u * static_cast<unsigned>(i % 7)) & ((1u << (8 * f.wireBytes)) - 1);
        };
        // The least significant byte goes first, as these formats lay it out. With three wire
        // bytes the top byte of the expected 32-bit value is 0.
        auto wirePixel = [&](Bytes& bytes, std::uint32_t v) {
            for (unsigned b = 0; b < f.wireBytes; ++b)
                bytes.u8((v >> (8 * b)) & 0xFF);
        };
        Bytes plain = Bytes().u8(128);
        // 135 announces palette runs with seven colours, the same seven values that the plain tile
        // spells out at every run.
        Bytes palette = Bytes().u8(128 + 7);
        for (std::size_t i = 0; i < 7; ++i)
            wirePixel(palette, value(i));
        std::vector<std::uint32_t> expected;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            wirePixel(plain, value(i));
            lengthBytes(plain, runs[i]);
            // In a palette tile a byte with its top bit clear is one pixel with no length after
            // it. With the top bit set, the low seven bits are the index and length bytes follow.
            // Of the runs built above, only the first has length 1.
            if (runs[i] == 1) {
                palette.u8(static_cast<unsigned>(i % 7));
            } else {
                palette.u8(0x80 | static_cast<unsigned>(i % 7));
                lengthBytes(palette, runs[i]);
            }
            expected.insert(expected.end(), static_cast<std::size_t>(runs[i]), value(i));
        }
        for (const std::size_t step : kReadAheadSteps) {
            SCOPED_TRACE("read-ahead step " + std::to_string(step));
            // Both encodings describe the same 4096 pixels, so one expected list serves for the
            // two of them. The pairs hold pointers, which avoids copying the tiles at each step.
            for (const auto& [tile, name] :
                 {std::pair{&plain, "plain runs"}, std::pair{&palette, "palette runs"}}) {
                const Decoded d = DecodeOne(f.pf, kSide, kSide, *tile, step);
                EXPECT_EQ(d.pixels, expected) << name;
                EXPECT_EQ(d.framePixels, expected) << name << " straight into the frame";
            }
        }
    }
}

// A run entry after any number of single indices, with a length of one
// byte or more, then single indices or a run to the tile's end: wherever the
// entries fall among the bytes the decoder takes at once, each covers
// exactly its pixels.
TEST(ZrleDecoder, RunsAfterAnyNumberOfSingleIndicesCoverExactlyTheirPixels)
{
    const struct {
        const char* name;
        PixelFormat pf;
        unsigned wireBytes;
    } formats[] = {{"8 bits", PixelFormat::TrueColour8(), 1}, {"16 bits", PixelFormat::Rgb565(), 2}};
    constexpr int kWidth = 64;
    constexpr int kHeight = 6;
    // Low bytes of the three palette colours. With two wire bytes the high byte is the complement
    // of the low one, so 0x11 becomes 0xEE11 and a swapped or misplaced byte shows.
    constexpr unsigned kColours[] = {0x11, 0x22, 0x33};
    struct Entry {
        unsigned index;
        int length;  // 1: a single index
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.name);
        // Each single index is one byte, so from 0 to 17 of them move the run entry past every
        // offset within a group of eight bytes, twice over.
        for (int singles = 0; singles <= 17; ++singles) {
            // The lengths lie around the points where the encoding changes. 255 is the byte 254,
            // 256 is 255 then 0, and 257 is 255 then 1, so the entry takes one or two length
            // bytes.
            for (const int run : {2, 8, 9, 33, 255, 256, 257, 300}) {
                for (const bool endWithRun : {false, true}) {
                    SCOPED_TRACE(std::to_string(singles) + " single indices, a run of " +
                                 std::to_string(run) +
                                 (endWithRun ? ", a run to the end" : ", single indices to the end"));
                    std::vector<Entry> entries;
                    for (int i = 0; i < singles; ++i)
                        entries.push_back({static_cast<unsigned>(i % 3), 1});
                    entries.push_back({2, run});
                    // The tile has 384 pixels, so at least 384 - 17 - 300 = 67 remain. The closing
                    // run is therefore long enough to be written as a run, and the single indices
                    // form a long row of one-byte entries.
                    const int rest = kWidth * kHeight - singles - run;
                    // Either ending starts with colour 1 while the run before it has colour 2, so
                    // a run that is one pixel too long or too short changes the picture.
                    if (endWithRun)
                        entries.push_back({1, rest});
                    else
                        for (int i = 0; i < rest; ++i)
                            entries.push_back({static_cast<unsigned>((i + 1) % 2), 1});
                    Bytes tile = Bytes().u8(128 + 3);
                    for (const unsigned colour : kColours)
                        for (unsigned b = 0; b < f.wireBytes; ++b)
                            tile.u8(b == 0 ? colour : colour ^ 0xFF);
                    std::vector<std::uint32_t> expected;
                    for (const Entry& e : entries) {
                        if (e.length == 1) {
                            tile.u8(e.index);
                        } else {
                            tile.u8(0x80 | e.index)
                                .repeat(255, static_cast<std::size_t>((e.length - 1) / 255))
                                .u8(static_cast<unsigned>((e.length - 1) % 255));
                        }
                        // Puts together the value the two wire bytes make, the first one being the
                        // low byte. The shift binds tighter than the OR, so the complement ends up
                        // in the high byte.
                        const std::uint32_t pixel = f.wireBytes == 1
                                                        ? kColours[e.index]
                                                        : kColours[e.index] | (kColours[e.index] ^ 0xFF) << 8;
                        expected.insert(expected.end(), static_cast<std::size_t>(e.length), pixel);
                    }
                    for (const std::size_t step : kReadAheadSteps) {
                        SCOPED_TRACE("read-ahead step " + std::to_string(step));
                        const Decoded d = DecodeOne(f.pf, kWidth, kHeight, tile, step);
                        EXPECT_EQ(d.pixels, expected);
                        EXPECT_EQ(d.framePixels, expected) << "straight into the frame";
                    }
                }
            }
        }
    }
}

// Two-colour tiles in each pixel size, across a rectangle whose second tile
// ends its rows inside a byte: each bit picks its pixel, most significant
// first, and no row's pixels spill onto another's.
TEST(ZrleDecoder, PaintsTwoColourTilesInEveryPixelSize)
{
    const struct {
        const char* name;
        PixelFormat pf;
        unsigned wireBytes;
        std::uint32_t colours[2];
    } formats[] = {{"8 bits", PixelFormat::TrueColour8(), 1, {0x5A, 0xC3}},
                   {"16 bits", PixelFormat::Rgb565(), 2, {0x5AA5, 0xC33C}},
                   {"32 bits, 3 on the wire", PixelFormat::Rgb888(), 3, {0x5AA5C3, 0x3CC35A}}};
    constexpr int kWidth = 75;  // a tile of 64 pixels, then one of 11
    constexpr int kHeight = 3;
    for (const auto& f : formats) {
        SCOPED_TRACE(f.name);
        Bytes tiles;
        // Filled by position and not by appending: all rows of the left tile come first in the
        // data, but the comparison goes along whole rows of 75 pixels that cross both tiles.
        std::vector<std::uint32_t> expected(kWidth * kHeight);
        // Each tile has its own mode byte and palette. A row takes 8 bytes in the left tile, and 2
        // in the right one, where 11 pixels leave 5 padding bits at the end.
        for (const auto& [left, width] : {std::pair{0, 64}, std::pair{64, kWidth - 64}}) {
            tiles.u8(2);
            for (const std::uint32_t colour : f.colours)
                for (unsigned b = 0; b < f.wireBytes; ++b)
                    tiles.u8((colour >> (8 * b)) & 0xFF);
            for (int y = 0; y < kHeight; ++y) {
                for (int x0 = 0; x0 < width; x0 += 8) {
                    // A different pattern for every byte, padding bits set too.
                    const unsigned byte = (0x9Du * static_cast<unsigned>(y * 17 + x0 + left + 3)) & 0xFF;
                    tiles.u8(byte);
                    // Stops at the tile's width, so padding bits do not enter the expected pixels.
                    // Within a byte, pixel x0 takes bit 7 and pixel x0 + 3 takes bit 4.
                    for (int x = x0; x < std::min(x0 + 8, width); ++x)
                        expected[static_cast<std::size_t>(y * kWidth + left + x)] =
                            f.colours[(byte >> (7 - (x - x0))) & 1];
                }
            }
        }
        for (const std::size_t step : kReadAheadSteps) {
            SCOPED_TRACE("read-ahead step " + std::to_string(step));
            const Decoded d = DecodeOne(f.pf, kWidth, kHeight, tiles, step);
            EXPECT_EQ(d.pixels, expected);
            EXPECT_EQ(d.framePixels, expected) << "straight into the frame";
        }
    }
}

// Two-colour tiles of every width a tile can have: whatever the count of
// whole bytes in a row and the bits of its last byte, each row's pixels come
// from its own bytes and none lands outside the tile.
TEST(ZrleDecoder, PaintsTwoColourTilesOfEveryWidth)
{
    constexpr int kHeight = 3;
    constexpr std::uint32_t kColours[2] = {0x5AA5, 0xC33C};
    // A row takes the width divided by eight, rounded up, in bytes: 1 for width 1, 2 for width 9
    // and 8 for width 64. This passes through every count of whole bytes together with every count
    // of bits in the last one.
    for (int width = 1; width <= 64; ++width) {
        SCOPED_TRACE("width " + std::to_string(width));
        // Mode 2, then both colours with the low byte first, so 0xA5, 0x5A is 0x5AA5. There is
        // just one tile, so the expected pixels can simply be appended row after row.
        Bytes tile = Bytes().u8(2).u8(0xA5).u8(0x5A).u8(0x3C).u8(0xC3);
        std::vector<std::uint32_t> expected;
        for (int y = 0; y < kHeight; ++y) {
            for (int x0 = 0; x0 < width; x0 += 8) {
                const unsigned byte = (0x6Bu * static_cast<unsigned>(y * 13 + x0 + width)) & 0xFF;
                tile.u8(byte);
                for (int x = x0; x < std::min(x0 + 8, width); ++x)
                    expected.push_back(kColours[(byte >> (7 - (x - x0))) & 1]);
            }
        }
        for (const std::size_t step : kReadAheadSteps) {
            SCOPED_TRACE("read-ahead step " + std::to_string(step));
            const Decoded d = DecodeOne(PixelFormat::Rgb565(), width, kHeight, tile, step);
            EXPECT_EQ(d.pixels, expected);
            EXPECT_EQ(d.framePixels, expected) << "straight into the frame";
        }
    }
}

// The tile here is 4 by 4, so anything beyond 16 pixels must be refused. A plain run with length
// byte 16 would be 17 pixels, and two single pixels followed by length byte 14 would be 2 + 15 =
// 17. An index must stay below the palette size, which makes 0x02 bad with two colours, as is the
// packed 3 in 0xFF with three.
TEST(ZrleDecoder, RefusesTileDataThatWouldOverrunTheTile)
{
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"plain run past the tile", Bytes().raw({128, 5, 16})},
        {"long run made of 255 bytes", Bytes().raw({128, 5}).repeat(255, 40)},
        {"palette run past the tile", Bytes().raw({130, 1, 2, 0x81, 20})},
        {"palette run made of 255 bytes", Bytes().raw({130, 1, 2, 0x81}).repeat(255, 40)},
        {"palette run ending one pixel past the tile", Bytes().raw({130, 1, 2, 0x00, 0x81, 15})},
        {"palette run index past the palette", Bytes().raw({130, 1, 2, 0x02, 0x00, 0x00, 0x00, 0x00})},
        {"single index past the palette among more than eight",
         Bytes().raw({130, 1, 2}).repeat(0, 12).raw({0x02, 0, 0, 0})},
        // With more bytes after the bad entry, so that the decoder has
        // eight or more ahead of it.
        {"palette run past the tile, more bytes after it",
         Bytes().raw({130, 1, 2, 0, 1, 0x81, 14}).repeat(0, 8)},
        {"palette run index past the palette, more bytes after it",
         Bytes().raw({130, 1, 2, 0, 1, 0, 0x82, 0}).repeat(0, 8)},
        {"palette run index past the palette after seven single indices",
         Bytes().raw({130, 1, 2}).repeat(0, 7).raw({0x85, 0}).repeat(0, 8)},
        {"single index past the palette just before a run",
         Bytes().raw({130, 1, 2, 0, 2, 0x80, 3}).repeat(0, 8)},
        {"palette run past the tile after six single indices, its length 255 then more",
         Bytes().raw({130, 1, 2}).repeat(0, 6).raw({0x81, 255, 0}).repeat(0, 8)},
        {"packed index past the palette", Bytes().raw({3, 1, 2, 3, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"packed index past the palette in a later row",
         Bytes().raw({5, 1, 2, 3, 4, 5, 0x01, 0x23, 0x40, 0x01, 0x00, 0x00, 0x0F, 0x00})},
    };
    for (const auto& [name, tile] : cases) {
        SCOPED_TRACE(name);
        for (const std::size_t step : kReadAheadSteps) {
            SCOPED_TRACE("read-ahead step " + std::to_string(step));
            RecordingDisplay display(PixelFormat::TrueColour8());
            display.buffer().setSize(4, 4);
            UpdateScriptSource source(4, 4, PixelFormat::TrueColour8(), Zrle(tile));
            source.SetReadAheadStep(step);
            ZrleDecoder decoder(&source);
            // The exception has to be the one for a bad message. A display the decoder cannot
            // serve raises a different type, as a later test shows.
            EXPECT_THROW(decoder.Decode({0, 0, 4, 4}, &display), InvalidMessageException);
            EXPECT_TRUE(display.calls.empty()) << "nothing of a bad tile is painted";

            // Straight into a frame around the tile: the frame is let go,
            // and nothing outside the tile is written.
            RecordingDisplay frame(PixelFormat::TrueColour8());
            frame.offerFrame = true;
            frame.buffer().setSize(4 + 2 * kMargin, 4 + 2 * kMargin);
            frame.buffer().fillRect(frame.buffer().bounds(), kAround);
            // The first source was left somewhere inside the tile by the exception, so the second
            // attempt needs one that starts from the length word again.
            UpdateScriptSource again(4, 4, PixelFormat::TrueColour8(), Zrle(tile));
            again.SetReadAheadStep(step);
            ZrleDecoder frameDecoder(&again);
            EXPECT_THROW(frameDecoder.Decode({kMargin, kMargin, kMargin + 4, kMargin + 4}, &frame),
                         InvalidMessageException);
            // Decode left by an exception, so the hold on the frame must be given back on that
            // path as well as on the normal one.
            EXPECT_EQ(frame.held, 0);
            for (int y = 0; y < 4 + 2 * kMargin; ++y) {
                for (int x = 0; x < 4 + 2 * kMargin; ++x) {
                    // Only the border is compared. Pixels inside the tile are not checked, so the
                    // decoder is free to have stored some of them in the frame before it met the
                    // bad entry.
                    if (x < kMargin || x >= kMargin + 4 || y < kMargin || y >= kMargin + 4) {
                        EXPECT_EQ(frame.PixelAt(x, y), kAround) << "at " << x << "," << y;
                    }
                }
            }
        }
    }
}

// A 32-bit pixel is sent in three bytes when its colour bits all lie in the lower or all in the
// upper 24 bits, and in four bytes otherwise. The decoder has to work out both that size and where
// the three bytes go in memory.
TEST(ZrleDecoder, ChoosesTheWirePixelSizeFromTheDisplayFormat)
{
    // Depth is 24 in every format built here. The case with maxima of 1023 uses bits 2 to 31, and
    // it must be read as four bytes, so the shifts and maxima have to be taken into account.
    auto format32 = [](bool bigEndian, unsigned maxValue, int r, int g, int b) {
        PixelFormat pf;
        pf.bitsPerPixel = 32;
        pf.depth = 24;
        pf.bigEndian = bigEndian;
        pf.redMax = pf.greenMax = pf.blueMax = static_cast<std::uint16_t>(maxValue);
        pf.redShift = static_cast<std::uint8_t>(r);
        pf.greenShift = static_cast<std::uint8_t>(g);
        pf.blueShift = static_cast<std::uint8_t>(b);
        return pf;
    };
    struct Case {
        const char* name;
        PixelFormat pf;
        Bytes tile;
        std::uint32_t pixel;  // as it lies in memory, read little-endian
    };
    // The byte that is not sent is 0 and its place depends on both properties. A big-endian pixel
    // with colours in the low 24 bits starts with the unused byte, so memory holds 00 11 22 33,
    // which reads as 0x33221100. Little-endian with the same shifts has the unused byte last and
    // reads as 0x00332211.
    const std::vector<Case> cases = {
        {"little-endian, fits low: 3 bytes into bytes 0-2", format32(false, 255, 16, 8, 0),
         Bytes().raw({1, 0x11, 0x22, 0x33}), 0x00332211},
        {"big-endian, fits high: 3 bytes into bytes 0-2", format32(true, 255, 24, 16, 8),
         Bytes().raw({1, 0x11, 0x22, 0x33}), 0x00332211},
        {"big-endian, fits low: 3 bytes into bytes 1-3", format32(true, 255, 16, 8, 0),
         Bytes().raw({1, 0x11, 0x22, 0x33}), 0x33221100},
        {"little-endian, fits high: 3 bytes into bytes 1-3", format32(false, 255, 24, 16, 8),
         Bytes().raw({1, 0x11, 0x22, 0x33}), 0x33221100},
        {"fits neither: 4 bytes", format32(false, 1023, 22, 12, 2), Bytes().raw({1, 0x11, 0x22, 0x33, 0x44}),
         0x44332211},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The offset check inside the decode confirms the size as well: a decoder that took four
        // bytes where three are sent, or three of four, would not end at the section's end.
        const Decoded d = DecodeOne(c.pf, 2, 1, c.tile, 0);
        EXPECT_EQ(d.pixels, Repeat(c.pixel, 2));
        EXPECT_EQ(d.framePixels, Repeat(c.pixel, 2)) << "straight into the frame";
    }
}

// A size of 24 bits per pixel has no decoding variant. The fault lies with the display and not
// with the data, so the internal error is expected here and not the invalid message.
TEST(ZrleDecoder, RefusesADisplayWithoutAVariant)
{
    PixelFormat pf = PixelFormat::Rgb565();
    pf.bitsPerPixel = 24;
    UpdateScriptSource source(4, 4, pf, Zrle(Bytes().raw({1, 0, 0, 0})));
    // Both the format given to the source and the display's own answer say 24 bits, so the refusal
    // does not come from the two disagreeing.
    struct Display24 : RecordingDisplay {
        using RecordingDisplay::RecordingDisplay;
        int GetBitsPerPixel() override { return 24; }
    } display24(PixelFormat::Rgb565());
    ZrleDecoder decoder(&source);
    EXPECT_THROW(decoder.Decode({0, 0, 4, 4}, &display24), InternalErrException);
}

// Looking up a number that has no decoder gives null, whether it is an ordinary number such as 7
// or an out-of-range one such as 256 or -1. Registering under 256 is an error and throws.
TEST(DecoderRegistry, HasZrleAndNothingElse)
{
    UpdateScriptSource source(1, 1, PixelFormat{}, Bytes());
    // 16 is the number of ZRLE in the RFB protocol. The returned owner is a temporary that lives
    // until the end of this statement, so the raw pointer may be compared here but not kept.
    EXPECT_NE(dynamic_cast<ZrleDecoder*>(Decoder::createDecoder(16, &source).get()), nullptr);
    EXPECT_EQ(Decoder::createDecoder(7, &source), nullptr);
    EXPECT_EQ(Decoder::createDecoder(256, &source), nullptr);
    EXPECT_EQ(Decoder::createDecoder(-1, &source), nullptr);
    EXPECT_THROW(Decoder::registerDecoder(256, &ZrleDecoder::Create), InternalErrException);
}

}  // namespace
}  // namespace morvu::test
