// The cache of dead arenas' blocks: what it keeps stays under its bound, and
// a block taken out makes room for another.
#include <gtest/gtest.h>

#include <vector>

#include "board/stream/ArenaBlockCache.h"

namespace {

// Four of these fill the cache. A full cache must refuse even one byte, which needs the bound to
// divide by four without remainder.
constexpr size_t kBlockBytes = ArenaBlockCache::kMaxKeptBytes / 4;

std::vector<ArenaBlockCache::Block> Blocks(size_t count, size_t sizeBytes)
{
    std::vector<ArenaBlockCache::Block> blocks;
    for (size_t i = 0; i < count; ++i)
        blocks.emplace_back(std::make_unique_for_overwrite<std::byte[]>(sizeBytes), sizeBytes);
    return blocks;
}

// Give takes the vector by reference and leaves its length alone: a block the cache kept is a null
// pointer in its old place, a refused one still owns its memory.
size_t Kept(const std::vector<ArenaBlockCache::Block>& given)
{
    size_t kept = 0;
    for (const ArenaBlockCache::Block& block : given)
        kept += block.first ? 0 : 1;
    return kept;
}

class ArenaBlockCacheTest : public ::testing::Test {
protected:
    // The cache is the process's: start and end with it empty.
    void SetUp() override { Drain(); }
    void TearDown() override { Drain(); }
    static void Drain()
    {
        // A request for 0 bytes fits whatever is kept, so this runs until Take returns a null
        // block. Each block taken is a temporary, freed before the next round.
        while (ArenaBlockCache::Instance().Take(0).first) {
        }
    }
    ArenaBlockCache& m_cache = ArenaBlockCache::Instance();
};

TEST_F(ArenaBlockCacheTest, KeepsBlocksUpToItsBoundAndLeavesTheRestWithTheCaller)
{
    auto given = Blocks(5, kBlockBytes);
    m_cache.Give(given);
    EXPECT_EQ(Kept(given), 4u);
    EXPECT_TRUE(given.back().first) << "the fifth block would pass the bound";

    auto more = Blocks(1, 1);
    m_cache.Give(more);
    EXPECT_TRUE(more[0].first) << "a full cache keeps not even a small block";
}

TEST_F(ArenaBlockCacheTest, ATakenBlockMakesRoomForItsSizeAgain)
{
    auto given = Blocks(4, kBlockBytes);
    m_cache.Give(given);
    ASSERT_EQ(Kept(given), 4u);
    // Repeating the exchange shows up a kept-bytes count that drifts: too high and the returned
    // block is refused, too low and the extra byte is accepted.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ArenaBlockCache::Block taken = m_cache.Take(kBlockBytes);
        ASSERT_TRUE(taken.first);
        EXPECT_EQ(taken.second, kBlockBytes);
        std::vector<ArenaBlockCache::Block> back;
        back.push_back(std::move(taken));
        m_cache.Give(back);
        EXPECT_FALSE(back[0].first) << "the block taken out fits again";
        auto extra = Blocks(1, 1);
        m_cache.Give(extra);
        EXPECT_TRUE(extra[0].first) << "but nothing beyond it";
    }
}

TEST_F(ArenaBlockCacheTest, TakeGivesTheSmallestBlockThatFits)
{
    std::vector<ArenaBlockCache::Block> given;
    // Neither ascending nor descending, so a cache that simply took the first fit or the last one
    // given would fail below.
    for (size_t sizeBytes : {size_t{4096}, size_t{1024}, size_t{2048}})
        given.emplace_back(std::make_unique_for_overwrite<std::byte[]>(sizeBytes), sizeBytes);
    m_cache.Give(given);
    // Of 4096, 1024 and 2048, the smallest holding 1500 is 2048. The result is dropped at the end
    // of the statement and not given back, so the next request has to go up to 4096.
    EXPECT_EQ(m_cache.Take(1500).second, 2048u);
    EXPECT_EQ(m_cache.Take(1500).second, 4096u);
    EXPECT_FALSE(m_cache.Take(1500).first) << "only the 1024-byte block is left";
    EXPECT_EQ(m_cache.Take(1).second, 1024u);
}

}  // namespace
