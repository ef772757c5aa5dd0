/*
 * Files slot numbers in hash maps, one per level, keyed by cell column and row. Insert and Remove
 * both derive the level and cells from the rectangle alone and store neither, so a slot can be
 * taken out only with the rectangle it went in with. Query cannot know at which level a slot was
 * filed, so it looks through every level that has cells. Its answer goes by cells, not exact
 * bounds, so the caller has to sort out near misses and repeats.
 */
#include "replay/player/ElementGrid.h"

#include <algorithm>

namespace morvu {

namespace {

// Floor division: cells left of or above the origin have negative numbers.
std::int64_t FloorDiv(std::int64_t value, std::int64_t divisor)
{
    const std::int64_t quotient = value / divisor;
    // Plain division rounds towards zero, which would put -1 and 1 both in cell 0; here -1 / 256
    // gives -1, while an exact -256 / 256 stays -1.
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

std::int64_t CellSide(int level)
{
    return ElementGrid::kFinestCellSide << (2 * level);
}

// Cell numbers span well under 32 bits: a coordinate of 32 bits over a side
// of at least 256.
constexpr std::int64_t kColumnBias = std::int64_t{1} << 31;

}  // namespace

ElementGrid::CellRange ElementGrid::Cells(const RECT& bounds, int level)
{
    const std::int64_t side = CellSide(level);
    // Corners may come swapped. Widening to 64 bits also keeps the later differences from
    // overflowing.
    const std::int64_t left = std::min(bounds.left, bounds.right);
    const std::int64_t right = std::max(bounds.left, bounds.right);
    const std::int64_t top = std::min(bounds.top, bounds.bottom);
    const std::int64_t bottom = std::max(bounds.top, bounds.bottom);
    return {FloorDiv(left, side), FloorDiv(top, side), FloorDiv(right, side), FloorDiv(bottom, side)};
}

int ElementGrid::LevelFor(const RECT& bounds)
{
    // A span from 0 to 600 touches cells 0 to 2 at side 256, one too many, so it goes to level 1,
    // where side 1024 holds it in cell 0.
    for (int level = 0; level < kLevels - 1; ++level) {
        const CellRange cells = Cells(bounds, level);
        if (cells.right - cells.left <= 1 && cells.bottom - cells.top <= 1)
            return level;
    }
    // Needs no test: the side here is 2^34, so any 32-bit coordinate falls in cell -1 or 0.
    return kLevels - 1;
}

std::uint64_t ElementGrid::Key(std::int64_t column, std::int64_t row)
{
    // The bias makes both numbers non-negative, so the row cannot spill into the column's upper
    // half.
    return static_cast<std::uint64_t>(column + kColumnBias) << 32 |
           static_cast<std::uint64_t>(row + kColumnBias);
}

std::int64_t ElementGrid::Column(std::uint64_t key)
{
    return static_cast<std::int64_t>(key >> 32) - kColumnBias;
}

std::int64_t ElementGrid::Row(std::uint64_t key)
{
    return static_cast<std::int64_t>(key & 0xFFFFFFFFu) - kColumnBias;
}

void ElementGrid::Insert(std::size_t slot, const RECT& bounds)
{
    const int level = LevelFor(bounds);
    const CellRange cells = Cells(bounds, level);
    try {
        for (std::int64_t row = cells.top; row <= cells.bottom; ++row) {
            for (std::int64_t column = cells.left; column <= cells.right; ++column)
                m_levels[level][Key(column, row)].push_back(slot);
        }
    } catch (...) {
        // Remove skips cells the slot never reached, so it can undo a half-done insert.
        Remove(slot, bounds);
        throw;
    }
}

void ElementGrid::Remove(std::size_t slot, const RECT& bounds)
{
    const int level = LevelFor(bounds);
    const CellRange cells = Cells(bounds, level);
    Level& cellsOfLevel = m_levels[level];
    for (std::int64_t row = cells.top; row <= cells.bottom; ++row) {
        for (std::int64_t column = cells.left; column <= cells.right; ++column) {
            const auto cell = cellsOfLevel.find(Key(column, row));
            if (cell == cellsOfLevel.end())
                continue;
            std::vector<std::size_t>& slots = cell->second;
            const auto at = std::find(slots.begin(), slots.end(), slot);
            if (at == slots.end())
                continue;
            *at = slots.back();
            slots.pop_back();
            // Dropping emptied cells keeps the map's size a count of occupied cells, which Query
            // weighs against the area.
            if (slots.empty())
                cellsOfLevel.erase(cell);
        }
    }
}

void ElementGrid::Query(const RECT& area, std::vector<std::size_t>& out) const
{
    for (int level = 0; level < kLevels; ++level) {
        const Level& cellsOfLevel = m_levels[level];
        if (cellsOfLevel.empty())
            continue;
        const CellRange cells = Cells(area, level);
        // An area of 4 by 4 cells looks up 16 keys; if the level holds only 10 cells, scanning
        // those is cheaper.
        const auto covered = static_cast<std::uint64_t>(cells.right - cells.left + 1) *
                             static_cast<std::uint64_t>(cells.bottom - cells.top + 1);
        if (covered <= cellsOfLevel.size()) {
            for (std::int64_t row = cells.top; row <= cells.bottom; ++row) {
                for (std::int64_t column = cells.left; column <= cells.right; ++column) {
                    const auto cell = cellsOfLevel.find(Key(column, row));
                    if (cell != cellsOfLevel.end())
                        out.insert(out.end(), cell->second.begin(), cell->second.end());
                }
            }
            continue;
        }
        for (const auto& [key, slots] : cellsOfLevel) {
            const std::int64_t column = Column(key);
            const std::int64_t row = Row(key);
            if (column >= cells.left && column <= cells.right && row >= cells.top && row <= cells.bottom)
                out.insert(out.end(), slots.begin(), slots.end());
        }
    }
}

void ElementGrid::Clear()
{
    for (Level& level : m_levels)
        level.clear();
}

}  // namespace morvu
