#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

// Room for the records of one board page read from a file, taken from a few
// large blocks instead of one heap block per element: a page of thousands
// of strokes costs a handful of allocations, and the heap never has to
// search among thousands of freed blocks of one size (which is what made
// opening slow under Wine). Nothing is given back before the arena dies;
// the elements keep it alive through their ArenaAllocator. One thread at a
// time, like the board itself.
class RecordArena : public std::enable_shared_from_this<RecordArena> {
public:
    static std::shared_ptr<RecordArena> Create() { return std::shared_ptr<RecordArena>(new RecordArena()); }

    ~RecordArena();
    RecordArena(const RecordArena&) = delete;
    RecordArena& operator=(const RecordArena&) = delete;

    // `sizeBytes` bytes aligned for any type; throws std::bad_alloc as
    // operator new does.
    void* Allocate(size_t sizeBytes);
    // Memory the arena holds, used or not.
    size_t HeldBytes() const { return m_heldBytes; }

private:
    RecordArena() = default;

    // Each block with its size; they go to ArenaBlockCache when the arena
    // dies.
    std::vector<std::pair<std::unique_ptr<std::byte[]>, size_t>> m_blocks;
    std::byte* m_next = nullptr;
    size_t m_left = 0;
    size_t m_nextBlockBytes = 0;
    size_t m_heldBytes = 0;
};
