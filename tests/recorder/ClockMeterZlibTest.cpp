// The writer's helpers: the reference clock, the byte-rate meter and the
// growing zlib buffers.
#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

#include "ScreenStreamFakes.h"
#include "recorder/screen/CEncBitrateMeter.h"
#include "recorder/screen/CEncRefClock.h"
#include "recorder/screen/CZlibDeflateBuffer.h"
#include "recorder/screen/CZlibInflateBuffer.h"

namespace morvu {
namespace {

TEST(EncRefClock, StandsStillWhilePausedAndSurvivesTheTimerWrap)
{
    testing::ManualTiming timing;
    // 0x100 ms before the 32-bit timer wraps. Advancing by 0x200 leaves the timer at 0x100, below
    // its value at the reset, and only an unsigned difference still gives 0x200.
    timing.timerMs = 0xFFFFFF00u;
    CEncRefClock clock(timing);
    clock.Reset();
    timing.Advance(0x200);  // across the timer's wrap
    EXPECT_EQ(clock.Now(), 0x200u);
    clock.Pause();
    timing.Advance(5000);
    EXPECT_EQ(clock.Now(), 0x200u);
    clock.Resume();
    timing.Advance(100);
    EXPECT_EQ(clock.Now(), 0x200u + 100);
    clock.Resume();  // not paused: nothing to add
    EXPECT_EQ(clock.Now(), 0x200u + 100);
    // Clearing drops both the start time and the paused time, so the clock then shows the bare
    // timer value.
    clock.Clear();
    EXPECT_EQ(clock.Now(), timing.timerMs.load());
}

TEST(EncBitrateMeter, JudgesTheWindowAndTheGapAfterAnEmptyOne)
{
    // One call and what it must leave behind. In the first case 600 and 400 bytes fill the limit
    // of 1000 per second, so one more byte is refused and not counted. At 1001 the entry from 0
    // has left, and 400 + 500 gives 900.
    struct Offer {
        std::uint32_t atMs;
        std::uint32_t bytes;
        bool accepted;
        std::uint64_t totalAfter;
    };
    struct Case {
        const char* name;
        std::uint32_t windowMs;
        std::uint32_t limit;
        std::vector<Offer> offers;
    };
    // In the empty-window case, 5000 bytes after 3 s are 1667 per second and refused; after 5 s
    // they are 1000 and accepted, though the total stays 0. Refused offers do not restart the gap,
    // or the last would be judged over 2 s. In the 64-bit case, 4300000 * 1000 would wrap in 32
    // bits to 5032704 and pass as a low rate.
    const Case cases[] = {
        {"within the limit, then over it while the window holds bytes",
         1000,
         1000,
         {{0, 600, true, 600}, {10, 400, true, 1000}, {20, 1, false, 1000}, {1001, 500, true, 900}}},
        {"entries leave the window only once older than it",
         1000,
         1000,
         {{0, 1000, true, 1000}, {1000, 1, false, 1000}, {1001, 1, true, 1}}},
        {"an empty window judges the rate since the last recorded offer",
         1000,
         1000,
         {{0, 5000, false, 0}, {3000, 5000, false, 0}, {5000, 5000, true, 0}}},
        {"products in 64 bits: 4.3 MB is far over 32 kB/s",
         4000,
         32000,
         {{100, 4'300'000, false, 0}, {100, 1000, true, 1000}}},
        {"a zero window counts as one millisecond", 0, 1000, {{5, 1, true, 1}, {7, 1, true, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CEncBitrateMeter meter(c.windowMs, c.limit);
        for (const Offer& offer : c.offers) {
            EXPECT_EQ(meter.Offer(offer.atMs, offer.bytes), offer.accepted) << "at " << offer.atMs;
            EXPECT_EQ(meter.TotalBytes(), offer.totalAfter) << "at " << offer.atMs;
        }
    }
}

// Bytes that hardly compress, the same in every run because the seed is fixed.
std::vector<std::uint8_t> Noise(std::size_t n)
{
    std::vector<std::uint8_t> bytes(n);
    std::uint32_t seed = 1;
    for (std::uint8_t& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        b = static_cast<std::uint8_t>(seed >> 24);
    }
    return bytes;
}

TEST(ZlibBuffers, OutputGrowsByDoublingAndInflatesBack)
{
    const std::vector<std::uint8_t> input = Noise(300'000);
    // Starts with 64 bytes of space, far too little for 300000 bytes of noise, so the buffer has
    // to grow many times within one write.
    CZlibDeflateBuffer deflater(9, 64);
    ASSERT_TRUE(deflater.Write(input.data(), input.size(), DeflateFlush::Sync));
    ASSERT_GT(deflater.Size(), 64u);

    CZlibInflateBuffer inflater(16, 1 << 20);
    ASSERT_TRUE(inflater.Inflate(deflater.Data(), deflater.Size(), InflateFlush::Sync));
    ASSERT_EQ(inflater.Size(), input.size());
    EXPECT_TRUE(std::equal(input.begin(), input.end(), inflater.Data()));
}

TEST(ZlibBuffers, OutputEndingExactlyAtTheEndOfTheSpaceIsComplete)
{
    const std::vector<std::uint8_t> input = Noise(4096);
    CZlibDeflateBuffer deflater(9, 0x40000);
    ASSERT_TRUE(deflater.Write(input.data(), input.size(), DeflateFlush::Sync));
    // The space equals the output exactly. zlib then reports no room left, which looks the same as
    // output still waiting, and the buffer must not take that for a failure.
    CZlibInflateBuffer inflater(4096, 1 << 20);
    EXPECT_TRUE(inflater.Inflate(deflater.Data(), deflater.Size(), InflateFlush::Sync));
    EXPECT_EQ(inflater.Size(), input.size());
}

TEST(ZlibBuffers, CapsRefuseOutputBeyondThem)
{
    const std::vector<std::uint8_t> zeros(100'000, 0);
    CZlibDeflateBuffer deflater(9, 256);
    ASSERT_TRUE(deflater.Write(zeros.data(), zeros.size(), DeflateFlush::Sync));
    // The zeros inflate to 100000 bytes, twice the cap.
    CZlibInflateBuffer inflater(0, 50'000);
    EXPECT_FALSE(inflater.Inflate(deflater.Data(), deflater.Size(), InflateFlush::Sync));
    inflater.Reset();
    // A valid zlib header followed by a block of the reserved type 3, which zlib rejects as bad
    // data.
    const std::uint8_t garbage[] = {0x78, 0xDA, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_FALSE(inflater.Inflate(garbage, sizeof garbage, InflateFlush::Sync));
}

TEST(ZlibBuffers, ResetStartsANewStreamAndRewindKeepsTheOldOne)
{
    const std::vector<std::uint8_t> input = Noise(1000);
    CZlibDeflateBuffer deflater(9, 4096);
    ASSERT_TRUE(deflater.Write(input.data(), 500, DeflateFlush::Sync));
    EXPECT_EQ(deflater.Data()[0], 0x78);
    // Rewind empties the output but keeps the compression state, so the next bytes continue the
    // stream and carry no second zlib header.
    deflater.Rewind();
    ASSERT_TRUE(deflater.Write(input.data() + 500, 500, DeflateFlush::Sync));
    EXPECT_NE(deflater.Data()[0], 0x78) << "the stream goes on";
    deflater.Reset();
    ASSERT_TRUE(deflater.Write(input.data(), 10, DeflateFlush::Full));
    EXPECT_EQ(deflater.Data()[0], 0x78) << "a new stream with its header";
}

}  // namespace
}  // namespace morvu
