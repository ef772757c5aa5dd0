// The arithmetic of redirected pixel writes: placement in the bottom-up
// buffer, opaque and coverage writes, and writes that must not land.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/hook/PixelTargetBuffer.h"

using tamo::hook::CoveragePixel;
using tamo::hook::kPixelNotSet;
using tamo::hook::OpaquePixel;
using tamo::hook::PixelInkMode;
using tamo::hook::PixelTargetBuffer;

namespace {

constexpr uint32_t kGuard = 0xDEADBEEFu;
constexpr uint32_t kRed = 0x000000FFu;  // COLORREF

// A width x height buffer with guard words before and after it.
class GuardedPixels {
public:
    GuardedPixels(int32_t width, int32_t height, uint32_t fill = 0)
        : m_words(static_cast<size_t>(width) * static_cast<size_t>(height) + 2 * kGuardWords, fill)
    {
        for (size_t i = 0; i < kGuardWords; ++i) {
            m_words[i] = kGuard;
            m_words[m_words.size() - 1 - i] = kGuard;
        }
    }
    uint32_t* Pixels() { return m_words.data() + kGuardWords; }
    uint32_t At(size_t index) const { return m_words[kGuardWords + index]; }
    bool GuardsIntact() const
    {
        for (size_t i = 0; i < kGuardWords; ++i) {
            if (m_words[i] != kGuard || m_words[m_words.size() - 1 - i] != kGuard) {
                return false;
            }
        }
        return true;
    }
    bool AllPixelsAre(uint32_t value) const
    {
        for (size_t i = kGuardWords; i < m_words.size() - kGuardWords; ++i) {
            if (m_words[i] != value) {
                return false;
            }
        }
        return true;
    }

private:
    static constexpr size_t kGuardWords = 16;
    std::vector<uint32_t> m_words;
};

TEST(PixelTargetBufferTest, OpaqueWriteLandsBottomUpWithFullAlpha)
{
    constexpr int32_t kWidth = 7;
    constexpr int32_t kHeight = 100;
    GuardedPixels pixels(kWidth, kHeight);
    const PixelTargetBuffer buffer(kWidth, kHeight, pixels.Pixels());

    EXPECT_EQ(buffer.Write(0, 0, kRed, 0, PixelInkMode::Opaque), kRed);
    EXPECT_EQ(pixels.At(99 * kWidth), 0xFFFF0000u);  // the last row in memory

    EXPECT_EQ(buffer.Write(kWidth - 1, kHeight - 1, 0x00112233u, 0, PixelInkMode::Opaque), 0x00112233u);
    EXPECT_EQ(pixels.At(kWidth - 1), 0xFF332211u);  // the first row in memory; red and blue swap places
    EXPECT_TRUE(pixels.GuardsIntact());
}

TEST(PixelTargetBufferTest, CoverageBlendsTowardsTheBlendColourAndKeepsTheLargerAlpha)
{
    GuardedPixels pixels(4, 4);
    const PixelTargetBuffer buffer(4, 4, pixels.Pixels());
    const uint32_t index = 3 * 4;  // (0, 0)

    EXPECT_EQ(buffer.Write(0, 0, 128, kRed, PixelInkMode::Coverage), 128u);
    EXPECT_EQ(pixels.At(index), 0x80800000u);  // alpha 128, red 255 * 128 / 255

    // Coverage 64 on top: red moves on, alpha stays at the larger 128.
    EXPECT_EQ(buffer.Write(0, 0, 64, kRed, PixelInkMode::Coverage), 64u);
    EXPECT_EQ(pixels.At(index), 0x809F0000u);  // (255 * 64 + 128 * 191) / 255 = 159
    EXPECT_TRUE(pixels.GuardsIntact());
}

TEST(PixelTargetBufferTest, CoveragePixelTable)
{
    struct Case {
        uint32_t oldPixel;
        uint32_t colour;  // red byte is the coverage; the rest is ignored
        uint32_t blend;   // COLORREF
        uint32_t expected;
    };
    const Case cases[] = {
        {0x00000000u, 255, 0x00C08040u, 0xFF4080C0u},  // full coverage: the blend colour, opaque
        {0x7F102030u, 0, 0x00C08040u, 0x7F102030u},    // no coverage: the old pixel as it was
        {0xFFFFFFFFu, 255, 0x00000000u, 0xFF000000u},  // black ink on white
        {0x20FFFFFFu, 0x00FFFF80u, 0x00000000u,
         0x807F7F7Fu},                               // green and blue bytes of the colour play no part
        {0xFF000000u, 2, 0x00000080u, 0xFF010000u},  // 128 * 2 / 255 rounds down to 1
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CoveragePixel(c.oldPixel, c.colour, c.blend), c.expected)
            << std::hex << "old " << c.oldPixel << " colour " << c.colour << " blend " << c.blend;
    }
    EXPECT_EQ(OpaquePixel(0xFF0000FFu), 0xFFFF0000u);  // a stray high byte stays out of alpha
}

TEST(PixelTargetBufferTest, WritesOutsideAreDroppedAndReportedAsNotSet)
{
    constexpr int32_t kWidth = 5;
    constexpr int32_t kHeight = 3;
    GuardedPixels pixels(kWidth, kHeight, 0x12345678u);
    const PixelTargetBuffer buffer(kWidth, kHeight, pixels.Pixels());
    const struct {
        int32_t x;
        int32_t y;
    } outside[] = {
        {-1, 0}, {0, -1}, {kWidth, 0}, {0, kHeight}, {INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}};
    for (const auto& p : outside) {
        for (PixelInkMode mode : {PixelInkMode::Opaque, PixelInkMode::Coverage}) {
            EXPECT_EQ(buffer.Write(p.x, p.y, kRed, kRed, mode), kPixelNotSet) << p.x << ", " << p.y;
        }
    }
    EXPECT_TRUE(pixels.AllPixelsAre(0x12345678u));
    EXPECT_TRUE(pixels.GuardsIntact());
}

TEST(PixelTargetBufferTest, EmptyViewsDropEveryWrite)
{
    uint32_t pixel = 0;
    const PixelTargetBuffer views[] = {
        PixelTargetBuffer(),
        PixelTargetBuffer(1, 1, nullptr),
        PixelTargetBuffer(0, 1, &pixel),
        PixelTargetBuffer(1, 0, &pixel),
        PixelTargetBuffer(-1, 1, &pixel),
        PixelTargetBuffer(1, -5, &pixel),
    };
    for (const PixelTargetBuffer& view : views) {
        EXPECT_EQ(view.Write(0, 0, kRed, 0, PixelInkMode::Opaque), kPixelNotSet);
        EXPECT_EQ(view.Width(), 0);
        EXPECT_EQ(view.Height(), 0);
    }
    EXPECT_EQ(pixel, 0u);
}

}  // namespace
