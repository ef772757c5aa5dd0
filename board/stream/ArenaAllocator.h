#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

#include "board/stream/RecordArena.h"

// A standard allocator that takes its memory from a RecordArena and keeps
// the arena alive; without an arena it is the plain heap. Containers swap
// and move their allocator with their contents, so a container read into an
// arena can be handed over without copying.
template <typename T>
class ArenaAllocator {
public:
    using value_type = T;
    using propagate_on_container_copy_assignment = std::false_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;

    ArenaAllocator() noexcept = default;
    explicit ArenaAllocator(std::shared_ptr<RecordArena> arena) noexcept : m_arena(std::move(arena)) {}
    template <typename U>
    ArenaAllocator(const ArenaAllocator<U>& other) noexcept : m_arena(other.Arena())
    {}

    // A copied container gets its own plain heap memory, not the arena's.
    ArenaAllocator select_on_container_copy_construction() const { return ArenaAllocator(); }

    T* allocate(size_t count)
    {
        if (count > SIZE_MAX / sizeof(T))
            throw std::bad_alloc();
        if (m_arena)
            return static_cast<T*>(m_arena->Allocate(count * sizeof(T)));
        return std::allocator<T>().allocate(count);
    }

    void deallocate(T* pointer, size_t count) noexcept
    {
        // Arena memory goes back when the arena dies.
        if (!m_arena)
            std::allocator<T>().deallocate(pointer, count);
    }

    const std::shared_ptr<RecordArena>& Arena() const noexcept { return m_arena; }

    template <typename U>
    friend bool operator==(const ArenaAllocator& a, const ArenaAllocator<U>& b) noexcept
    {
        return a.m_arena == b.Arena();
    }

private:
    std::shared_ptr<RecordArena> m_arena;
};
