// Which rows a poll samples, how marked cells become reads, and what a poll
// finds on a screen in memory: a still screen costs only its sample rows, a
// change is read whole (also where the samples did not look), a change
// between sample rows is found within one rotation, a change one pixel wide
// anywhere in a row is found, and the periodic full check reads everything.

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "deskfeed/sampling/ScanlineSampler.h"

namespace morvu::test {
namespace {

using Sampler = ScanlineSampler;
constexpr int kPitch = Sampler::kPitchRows;
constexpr int kCell = Sampler::kCellColumns;

// The screen in memory; counts what is read and checks each read is allowed.
class MemoryScreen : public IScreenReader {
public:
    MemoryScreen(int width, int height) { frame.Resize(width, height); }

    const std::uint32_t* Read(const Rect& area, int& stride) override
    {
        EXPECT_TRUE(!area.IsEmpty() && area.IsInside(frame.Bounds()) && area.Height() <= kMaxReadRows)
            << area.left << "," << area.top << " " << area.right << "," << area.bottom;
        if (failing)
            return nullptr;
        pixelsRead += area.Area();
        ++reads;
        m_buffer.clear();
        for (int y = area.top; y < area.bottom; ++y)
            m_buffer.insert(m_buffer.end(), frame.Row(y) + area.left, frame.Row(y) + area.right);
        stride = area.Width();
        return m_buffer.data();
    }

    void Fill(const Rect& area, std::uint32_t colour)
    {
        for (int y = area.top; y < area.bottom; ++y)
            std::fill(frame.Row(y) + area.left, frame.Row(y) + area.right, colour);
    }

    ScreenFrame frame;
    long long pixelsRead = 0;
    int reads = 0;
    bool failing = false;

private:
    std::vector<std::uint32_t> m_buffer;
};

bool Covers(const std::vector<Rect>& rects, int x, int y)
{
    for (const Rect& r : rects) {
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return true;
    }
    return false;
}

TEST(ScanlineSampler, EveryRowIsSampledOnceInARotationWhereverItStarts)
{
    for (const int height : {800, 801, 50, 17, 1}) {
        for (const std::uint64_t start : {0ull, 5ull, 1000003ull}) {
            const int bands = (height + kPitch - 1) / kPitch;
            std::vector<int> seen(static_cast<std::size_t>(height), 0);
            for (std::uint64_t poll = start; poll < start + kPitch; ++poll) {
                for (int band = 0; band < bands; ++band) {
                    const int y = Sampler::SampleRow(band, poll, height);
                    ASSERT_GE(y, band * kPitch);
                    ASSERT_LT(y, std::min((band + 1) * kPitch, height));
                    ++seen[static_cast<std::size_t>(y)];
                }
            }
            // A short last band sees its rows more than once, never none.
            for (int y = 0; y < height; ++y) {
                const bool fullBand = y < height / kPitch * kPitch;
                if (fullBand)
                    EXPECT_EQ(seen[static_cast<std::size_t>(y)], 1) << "height " << height << " row " << y;
                else
                    EXPECT_GE(seen[static_cast<std::size_t>(y)], 1) << "height " << height << " row " << y;
            }
        }
    }
}

TEST(ScanlineSampler, APollsSampleRowsTakeAboutOneReadPerTwoBands)
{
    // A read costs mostly its round trip: two bands' rows share one where
    // they are close, and never more rows than that come with it.
    for (const int height : {800, 801, 700, 50, 17, 1}) {
        const int bands = (height + kPitch - 1) / kPitch;
        std::vector<Rect> reads;
        for (std::uint64_t poll = 0; poll < 2 * kPitch; ++poll) {
            Sampler::SampleReads(poll, 640, height, reads);
            ASSERT_LE(static_cast<int>(reads.size()), bands / 2 + 1)
                << "height " << height << " poll " << poll;
            std::vector<int> inReads(static_cast<std::size_t>(bands), 0);
            for (const Rect& r : reads) {
                ASSERT_TRUE(r.left == 0 && r.right == 640 && r.top >= 0 && r.bottom <= height);
                ASSERT_LE(r.Height(), Sampler::kJoinedRows);
                for (int band = 0; band < bands; ++band) {
                    const int y = Sampler::SampleRow(band, poll, height);
                    inReads[static_cast<std::size_t>(band)] += y >= r.top && y < r.bottom;
                }
            }
            for (int band = 0; band < bands; ++band)
                EXPECT_EQ(inReads[static_cast<std::size_t>(band)], 1)
                    << "height " << height << " band " << band;
        }
    }
}

TEST(ScanlineSampler, MarkedCellsMergeIntoFewReads)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> cells;  // column, band
        std::vector<Rect> reads;
    };
    // A 4 x 4 grid of cells on a screen 200 x 110 (the last column and band
    // are short).
    const int width = 200, height = 110, columns = 4, bands = 4;
    const Case cases[] = {
        {"nothing", {}, {}},
        {"one cell", {{1, 1}}, {{64, 32, 128, 64}}},
        {"a band's cells as one span", {{0, 0}, {2, 0}}, {{0, 0, 192, 32}}},
        {"overlapping spans of consecutive bands", {{1, 0}, {1, 1}, {2, 2}, {1, 2}}, {{64, 0, 192, 96}}},
        {"spans that do not overlap", {{0, 0}, {1, 1}}, {{0, 0, 64, 32}, {64, 32, 128, 64}}},
        {"a band between", {{2, 0}, {2, 2}}, {{128, 0, 192, 32}, {128, 64, 192, 96}}},
        {"clipped at the edges", {{3, 2}, {3, 3}}, {{192, 64, 200, 110}}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> marked(columns * bands, 0);
        for (const auto& [column, band] : c.cells)
            marked[band * columns + column] = 1;
        const std::vector<Rect> reads = Sampler::MergeCells(marked, columns, bands, width, height);
        ASSERT_EQ(reads.size(), c.reads.size()) << c.name;
        for (std::size_t i = 0; i < reads.size(); ++i) {
            EXPECT_TRUE(reads[i].left == c.reads[i].left && reads[i].top == c.reads[i].top &&
                        reads[i].right == c.reads[i].right && reads[i].bottom == c.reads[i].bottom)
                << c.name << " #" << i;
        }
    }
}

class ScanlineSamplerPoll : public ::testing::Test {
protected:
    // 1000 x 700: the last cell column and band are short.
    MemoryScreen screen{1000, 700};
    ScreenFrame kept;
    ScreenFrame next;
    std::vector<Rect> changed;
    Sampler sampler;

    void SetUp() override
    {
        for (int y = 0; y < screen.frame.height; ++y) {
            for (int x = 0; x < screen.frame.width; ++x)
                screen.frame.Row(y)[x] = static_cast<std::uint32_t>(x * 7 + y * 13);
        }
        ASSERT_TRUE(Sampler::ReadAll(screen, 1000, 700, kept));
        EXPECT_EQ(kept.pixels, screen.frame.pixels);
        screen.pixelsRead = 0;
        screen.reads = 0;
    }

    static constexpr int kBands = (700 + kPitch - 1) / kPitch;
    // At most the reads of a poll's sample rows.
    static constexpr int kSampleReads = kBands / 2 + 1;

    // What the reads of poll `poll`'s sample rows take in.
    static long long SamplePixels(std::uint64_t poll)
    {
        std::vector<Rect> reads;
        Sampler::SampleReads(poll, 1000, 700, reads);
        long long pixels = 0;
        for (const Rect& r : reads)
            pixels += r.Area();
        return pixels;
    }
};

TEST_F(ScanlineSamplerPoll, AStillScreenCostsOnlyItsSampleRows)
{
    for (int poll = 0; poll < 3; ++poll)
        EXPECT_EQ(sampler.Poll(screen, kept, next, nullptr, changed), Sampler::Result::kUnchanged);
    EXPECT_TRUE(changed.empty());
    // Fewer reads than bands: one per two bands, give or take one.
    EXPECT_LE(screen.reads, 3 * kSampleReads);
    EXPECT_EQ(screen.pixelsRead, SamplePixels(0) + SamplePixels(1) + SamplePixels(2));
}

TEST_F(ScanlineSamplerPoll, AChangeIsReadWholeBeyondWhatTheSamplesSaw)
{
    // An L: a bar the samples cross, and an arm (rows 250-254, where poll 0
    // samples none) running right from its lower part, past the short
    // last column; and a dot far away that no sample sees.
    screen.Fill({100, 0, 110, 300}, 0xff0000);
    screen.Fill({100, 250, 1000, 255}, 0x00ff00);
    screen.Fill({500, 500, 501, 501}, 0x0000ff);
    ASSERT_EQ(sampler.Poll(screen, kept, next, nullptr, changed), Sampler::Result::kChanged);

    for (int y = 0; y < 700; ++y) {
        for (int x = 0; x < 1000; ++x) {
            const bool dot = x == 500 && y == 500;
            ASSERT_EQ(next.Row(y)[x], dot ? kept.Row(y)[x] : screen.frame.Row(y)[x]) << x << "," << y;
            if (next.Row(y)[x] != kept.Row(y)[x]) {
                ASSERT_TRUE(Covers(changed, x, y)) << x << "," << y;
            }
        }
    }
    // The bar's column and the arm's band, not the screen.
    EXPECT_LT(screen.pixelsRead, SamplePixels(0) + 2 * 300 * kCell + 1000 * kPitch);
    for (const Rect& r : changed)
        EXPECT_TRUE(r.IsInside(Rect{0, 0, 1000, 320}))
            << r.left << "," << r.top << " " << r.right << "," << r.bottom;
}

TEST_F(ScanlineSamplerPoll, AChangeBetweenSampleRowsIsFoundWithinOneRotation)
{
    // Three rows high, five wide, inside the short last band and column.
    screen.Fill({970, 680, 975, 683}, 0x123456);
    std::set<int> polls;
    for (int poll = 0; poll < kPitch; ++poll) {
        const auto result = sampler.Poll(screen, kept, next, nullptr, changed);
        ASSERT_NE(result, Sampler::Result::kFailed);
        if (result == Sampler::Result::kChanged) {
            polls.insert(poll);
            ASSERT_EQ(next.pixels, screen.frame.pixels);
            ASSERT_EQ(changed.size(), 1u);
            EXPECT_TRUE(changed[0].IsInside(Rect{960, 640, 1000, 700}));
        }
    }
    // Found on the polls that sample its rows, only those.
    EXPECT_EQ(polls.size(), 3u);
}

TEST_F(ScanlineSamplerPoll, ThePeriodicFullCheckReadsEverything)
{
    screen.Fill({300, 301, 302, 302}, 0xabcdef);
    int found = 0;
    for (int poll = 0; poll < Sampler::kFullCheckPolls; ++poll) {
        screen.pixelsRead = 0;
        const auto result = sampler.Poll(screen, kept, next, nullptr, changed);
        if (poll == Sampler::kFullCheckPolls - 1) {
            EXPECT_EQ(screen.pixelsRead, 1000LL * 700);
            EXPECT_EQ(result, Sampler::Result::kChanged);
            EXPECT_EQ(next.pixels, screen.frame.pixels);
        } else {
            EXPECT_LE(screen.pixelsRead, SamplePixels(static_cast<std::uint64_t>(poll)) + kPitch * kCell);
            found += result == Sampler::Result::kChanged;
        }
    }
    // The samples cross it once a rotation.
    EXPECT_EQ(found, Sampler::kFullCheckPolls / kPitch);
}

TEST_F(ScanlineSamplerPoll, AnEarlierPictureIsBroughtUpToDateFromWhatChangedSince)
{
    // Two changes, each found by the poll that follows it; the second poll
    // writes over the picture from before the first.
    screen.Fill({10, 0, 20, 40}, 0x111111);
    ScreenFrame second;
    ASSERT_EQ(sampler.Poll(screen, kept, second, nullptr, changed), Sampler::Result::kChanged);
    ASSERT_EQ(second.pixels, screen.frame.pixels);
    const std::vector<Rect> firstChanges = changed;

    screen.Fill({600, 0, 700, 100}, 0x222222);
    ScreenFrame& third = kept;  // the oldest picture, taken again
    ASSERT_EQ(sampler.Poll(screen, second, third, &firstChanges, changed), Sampler::Result::kChanged);
    EXPECT_EQ(third.pixels, screen.frame.pixels);
    for (const Rect& r : changed)
        EXPECT_TRUE(r.IsInside(Rect{576, 0, 704, 128})) << r.left << "," << r.top;
}

TEST(ScanlineSampler, AOnePixelWideChangeIsFoundAnywhereInARow)
{
    // An odd width: the last cell column is 39 pixels, an odd count.
    constexpr int kWidth = 999, kHeight = 64;
    for (const int x : {0, 1, kCell - 1, kCell, 501, kWidth - 2, kWidth - 1}) {
        MemoryScreen screen{kWidth, kHeight};
        ScreenFrame kept;
        ScreenFrame next;
        std::vector<Rect> changed;
        Sampler sampler;
        ASSERT_TRUE(Sampler::ReadAll(screen, kWidth, kHeight, kept));
        // The whole column: every poll's sample rows cross it.
        screen.Fill({x, 0, x + 1, kHeight}, 0xabcdef);
        ASSERT_EQ(sampler.Poll(screen, kept, next, nullptr, changed), Sampler::Result::kChanged) << x;
        EXPECT_EQ(next.pixels, screen.frame.pixels) << x;
        EXPECT_TRUE(Covers(changed, x, 0) && Covers(changed, x, kHeight - 1)) << x;
    }
}

TEST_F(ScanlineSamplerPoll, AScreenThatCannotBeReadFails)
{
    screen.failing = true;
    EXPECT_EQ(sampler.Poll(screen, kept, next, nullptr, changed), Sampler::Result::kFailed);
    EXPECT_FALSE(Sampler::ReadAll(screen, 1000, 700, next));
    screen.failing = false;
    screen.Fill({0, 0, 1000, 700}, 1);
    std::vector<Rect> none;
    // A read that fails after the samples found a change.
    class FailAfterSamples : public IScreenReader {
    public:
        explicit FailAfterSamples(MemoryScreen& screen) : m_screen(screen) {}
        const std::uint32_t* Read(const Rect& area, int& stride) override
        {
            return area.Height() > Sampler::kJoinedRows ? nullptr : m_screen.Read(area, stride);
        }

    private:
        MemoryScreen& m_screen;
    } failAfterSamples(screen);
    EXPECT_EQ(sampler.Poll(failAfterSamples, kept, next, nullptr, none), Sampler::Result::kFailed);
}

}  // namespace
}  // namespace morvu::test
