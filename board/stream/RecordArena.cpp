#include "board/stream/RecordArena.h"

#include <algorithm>
#include <new>
#include <utility>

#include "board/stream/ArenaBlockCache.h"

namespace {

// Blocks start small, so a page of a few strokes costs little (a board
// file may hold tens of thousands of such pages in a few bytes each), and
// double up to a size the heap hands out straight from the system.
constexpr size_t kFirstBlockBytes = 1024;
constexpr size_t kMaxBlockBytes = 1024 * 1024;
constexpr size_t kAlignBytes = alignof(std::max_align_t);

size_t RoundUp(size_t sizeBytes)
{
    return (sizeBytes + kAlignBytes - 1) & ~(kAlignBytes - 1);
}

}  // namespace

RecordArena::~RecordArena()
{
    try {
        ArenaBlockCache::Instance().Give(m_blocks);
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
        auto block = ArenaBlockCache::Instance().Take(blockBytes);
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
