#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// The blocks of record arenas that died (boards closed or replaced), kept
// for the next board read up to a bound. The system heap gives blocks this
// large straight back to the system (Windows' does), and every page of a
// fresh block then costs a page fault when first written: reading a large
// board spent more time in those than in inflating it. Shared by the arenas
// of every thread.
class ArenaBlockCache {
public:
    // A block with its size in bytes.
    using Block = std::pair<std::unique_ptr<std::byte[]>, size_t>;

    // At most this much is kept: on 64 bits a board of about four million
    // stroke points, on 32 bits one of about a million, where the address
    // space is short. Under Wine the blocks given back cost their page
    // faults again on the next read, which made reading a board larger than
    // what was kept several times slower per byte than a smaller one.
    static constexpr size_t kMaxKeptBytes = (sizeof(void*) >= 8 ? 128 : 32) * size_t{1024} * 1024;

    // Never destroyed: an arena of a static board may die after it.
    static ArenaBlockCache& Instance();

    // The smallest kept block of at least `sizeBytes`, or an empty one.
    Block Take(size_t sizeBytes);
    // Keeps the blocks that fit under the bound, moving them out of
    // `blocks`; the rest stay there.
    void Give(std::vector<Block>& blocks);

private:
    ArenaBlockCache() = default;

    std::mutex m_mutex;
    std::vector<Block> m_blocks;
    size_t m_heldBytes = 0;
};
