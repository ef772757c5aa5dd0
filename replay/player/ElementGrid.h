#pragma once
// Where the elements of a replayed page lie: a stack of grids of square
// cells, each level's cells four times the side of the level below. An
// element is filed under the finest level whose cells it spans at most two
// of in each direction, so it sits in at most four cells however large it
// is; a query visits, on each level that holds anything, the cells its
// rectangle covers (or that level's occupied cells, when fewer). What a
// query costs so follows what lies near its rectangle, not the page's size.
//
// Elements are named by the caller's slot numbers. Platform-neutral; one
// thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "board/common/Geometry.h"

namespace morvu {

class ElementGrid {
public:
    // The finest cell side, in page units; coarser levels multiply it by 4.
    static constexpr std::int64_t kFinestCellSide = 256;
    // Enough levels for a cell to cover the whole 32-bit coordinate range.
    static constexpr int kLevels = 14;

    // Files `slot` under the cells of `bounds`. Throws std::bad_alloc, and
    // then leaves the slot in none of them.
    void Insert(std::size_t slot, const RECT& bounds);
    // Takes `slot` out of the cells of `bounds` (the rectangle it was
    // inserted with). Never throws.
    void Remove(std::size_t slot, const RECT& bounds);
    // Appends the slots filed in any cell that `area` touches: every slot
    // whose bounds meet the area is among them, some more may be, and a
    // slot may come more than once.
    void Query(const RECT& area, std::vector<std::size_t>& out) const;
    void Clear();
    void Swap(ElementGrid& other) noexcept { m_levels.swap(other.m_levels); }

private:
    struct CellRange {
        std::int64_t left;
        std::int64_t top;
        std::int64_t right;  // inclusive
        std::int64_t bottom;
    };
    using Level = std::unordered_map<std::uint64_t, std::vector<std::size_t>>;

    static CellRange Cells(const RECT& bounds, int level);
    static int LevelFor(const RECT& bounds);
    static std::uint64_t Key(std::int64_t column, std::int64_t row);
    static std::int64_t Column(std::uint64_t key);
    static std::int64_t Row(std::uint64_t key);

    std::array<Level, kLevels> m_levels;
};

}  // namespace morvu
