#include "board/stream/RecordArena.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <utility>

namespace {

// Blocks start small, so a page of a few elements costs little, and double
// up to a size the heap hands out straight from the system.
constexpr size_t kFirstBlockBytes = 16 * 1024;
constexpr size_t kMaxBlockBytes = 1024 * 1024;
constexpr size_t kAlignBytes = alignof(std::max_align_t);
// Blocks of arenas that died, kept for the next ones at most this much.
constexpr size_t kMaxCachedBytes = 32 * 1024 * 1024;

size_t RoundUp(size_t sizeBytes)
{
    return (sizeBytes + kAlignBytes - 1) & ~(kAlignBytes - 1);
}

// The blocks of boards that were closed, for the next board read. The
// system heap gives blocks this large straight back to the system (Windows
// does), and every page of a fresh block then costs a page fault on first
// touch: reading a large board spent more time in those than in inflating
// it. Shared by the arenas of every thread.
class BlockCache {
public:
    // Never destroyed: an arena of a static board may die after it.
    static BlockCache& Instance()
    {
        static BlockCache* const cache = new BlockCache();
        return *cache;
    }

    // The smallest kept block of at least `sizeBytes`, or an empty one.
    std::pair<std::unique_ptr<std::byte[]>, size_t> Take(size_t sizeBytes)
    {
        const std::lock_guard lock(m_mutex);
        auto best = m_blocks.end();
        for (auto it = m_blocks.begin(); it != m_blocks.end(); ++it) {
            if (it->second >= sizeBytes && (best == m_blocks.end() || it->second < best->second))
                best = it;
        }
        if (best == m_blocks.end())
            return {};
        auto taken = std::move(*best);
        *best = std::move(m_blocks.back());
        m_blocks.pop_back();
        m_heldBytes -= taken.second;
        return taken;
    }

    // Keeps what fits under the bound; the rest goes back to the heap.
    void Give(std::vector<std::pair<std::unique_ptr<std::byte[]>, size_t>>& blocks)
    {
        const std::lock_guard lock(m_mutex);
        for (auto& block : blocks) {
            if (m_heldBytes + block.second > kMaxCachedBytes)
                continue;
            m_heldBytes += block.second;
            m_blocks.push_back(std::move(block));
        }
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<std::unique_ptr<std::byte[]>, size_t>> m_blocks;
    size_t m_heldBytes = 0;
};

}  // namespace

RecordArena::~RecordArena()
{
    try {
        BlockCache::Instance().Give(m_blocks);
    } catch (...) {
        // Blocks not kept are freed with the arena.
    }
}

void* RecordArena::Allocate(size_t sizeBytes)
{
    if (sizeBytes > SIZE_MAX - kAlignBytes)
        throw std::bad_alloc();
    sizeBytes = RoundUp(std::max<size_t>(sizeBytes, 1));
    if (sizeBytes > m_left) {
        if (m_nextBlockBytes == 0)
            m_nextBlockBytes = kFirstBlockBytes;
        // A request larger than a block gets a block of its own size.
        const size_t blockBytes = std::max(m_nextBlockBytes, sizeBytes);
        m_blocks.reserve(m_blocks.size() + 1);
        auto block = BlockCache::Instance().Take(blockBytes);
        if (!block.first)
            block = {std::make_unique_for_overwrite<std::byte[]>(blockBytes), blockBytes};
        m_heldBytes += block.second;
        m_next = block.first.get();
        m_left = block.second;
        m_blocks.push_back(std::move(block));
        m_nextBlockBytes = std::min(m_nextBlockBytes * 2, kMaxBlockBytes);
    }
    void* result = m_next;
    m_next += sizeBytes;
    m_left -= sizeBytes;
    return result;
}
