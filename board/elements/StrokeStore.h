#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "board/pens/HandwriteStroke.h"
#include "board/stream/ArenaAllocator.h"

class RecordArena;

// The stroke segments of one handwriting element. The tool makes each
// segment start where the one before ended, so while that holds every point
// is kept once (a board holds millions of them); the first segment that
// starts elsewhere turns the store to two points per segment. Kind and
// position fit a byte, as they travel; the rare segment with text, or with
// a wider kind or position, keeps its full form beside the points. Plain
// data with no destructor per segment: a large board is built and freed
// without touching each record again.
class StrokeStore {
public:
    StrokeStore() = default;
    // Room from `arena` (the page's, when read from a file), or the heap.
    explicit StrokeStore(const std::shared_ptr<RecordArena>& arena);

    size_t size() const { return m_codes.size(); }
    bool empty() const { return m_codes.empty(); }
    // Room for `count` segments ahead, in either form: turning to two points
    // per segment later takes room for all of them at once. No room for 0.
    void Reserve(size_t count);

    void Append(const HandwriteStroke& stroke);
    // Records read in a batch: room grows once for all of them.
    void Append(std::span<const PlainStroke> strokes);

    // The segment at `index`, below size().
    HandwriteStroke At(size_t index) const;
    const BoardPoint& From(size_t index) const { return m_points[m_chained ? index : 2 * index]; }
    const BoardPoint& To(size_t index) const { return m_points[m_chained ? index + 1 : 2 * index + 1]; }
    // Every point that begins or ends a segment.
    std::span<const BoardPoint> Points() const { return m_points; }

    // Gives back room the heap holds beyond the segments (arena room stays).
    void ShrinkToFit();
    void swap(StrokeStore& other) noexcept;

private:
    struct Code {
        uint8_t kind = 0;
        uint8_t position = 0;
    };
    struct Extra {
        size_t index = 0;
        int32_t kind = 0;
        int32_t position = 0;
        StrokeText text;
    };

    void AppendPoints(const BoardPoint& from, const BoardPoint& to)
    {
        if (m_chained && !m_points.empty() && from == m_points.back()) {
            m_points.push_back(to);
            return;
        }
        if (m_chained && !m_codes.empty())
            Unchain();
        m_points.push_back(from);
        m_points.push_back(to);
    }
    void Unchain();

    std::vector<BoardPoint, ArenaAllocator<BoardPoint>> m_points;
    std::vector<Code, ArenaAllocator<Code>> m_codes;
    // Points shared by neighbouring segments (segment i runs from point i to
    // i + 1); otherwise segment i has points 2i and 2i + 1.
    bool m_chained = true;
    // Segments reserved for; Unchain sizes the doubled points by them.
    size_t m_reservedSegments = 0;
    // In the order of their segments; almost always empty.
    std::vector<Extra> m_extras;
};
