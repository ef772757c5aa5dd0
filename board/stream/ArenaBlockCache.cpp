/*
 * Recycles large memory blocks between arenas under one lock, with m_heldBytes kept equal to the
 * sum of the sizes held.
 */
#include "board/stream/ArenaBlockCache.h"

ArenaBlockCache& ArenaBlockCache::Instance()
{
    static ArenaBlockCache* const cache = new ArenaBlockCache();
    return *cache;
}

ArenaBlockCache::Block ArenaBlockCache::Take(size_t sizeBytes)
{
    const std::lock_guard lock(m_mutex);
    auto best = m_blocks.end();
    for (auto it = m_blocks.begin(); it != m_blocks.end(); ++it) {
        // The tightest fit wins, which leaves larger blocks for larger requests.
        if (it->second >= sizeBytes && (best == m_blocks.end() || it->second < best->second))
            best = it;
    }
    if (best == m_blocks.end())
        return {};
    Block taken = std::move(*best);
    *best = std::move(m_blocks.back());
    // The last block has filled the gap, as order does not matter here.
    m_blocks.pop_back();
    m_heldBytes -= taken.second;
    return taken;
}

void ArenaBlockCache::Give(std::vector<Block>& blocks)
{
    const std::lock_guard lock(m_mutex);
    for (Block& block : blocks) {
        // A block too large to fit is passed over, but a smaller one after it may still be kept.
        if (!block.first || m_heldBytes + block.second > kMaxKeptBytes)
            continue;
        m_blocks.push_back(std::move(block));
        m_heldBytes += m_blocks.back().second;
    }
}
