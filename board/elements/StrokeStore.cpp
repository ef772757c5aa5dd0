#include "board/elements/StrokeStore.h"

#include <algorithm>
#include <utility>

#include "board/stream/RecordArena.h"

StrokeStore::StrokeStore(const std::shared_ptr<RecordArena>& arena)
    : m_points(ArenaAllocator<BoardPoint>(arena)), m_codes(ArenaAllocator<Code>(arena))
{}

void StrokeStore::Reserve(size_t count)
{
    // Nothing to hold takes no room: the first block of a page's arena is
    // taken by its first record, so empty stores cost a board nothing.
    if (count == 0)
        return;
    m_reservedSegments = std::max(m_reservedSegments, count);
    m_points.reserve((m_chained ? 1 : 2) * count + 1);
    m_codes.reserve(count);
}

void StrokeStore::Append(const HandwriteStroke& stroke)
{
    const auto fitsByte = [](int32_t value) { return value >= 0 && value <= 0xFF; };
    if (!fitsByte(stroke.kind) || !fitsByte(stroke.position) || !stroke.text.IsEmpty())
        m_extras.push_back(Extra{m_codes.size(), stroke.kind, stroke.position, stroke.text});
    AppendPoints(stroke.from, stroke.to);
    m_codes.push_back(Code{static_cast<uint8_t>(stroke.kind), static_cast<uint8_t>(stroke.position)});
}

void StrokeStore::Append(std::span<const PlainStroke> strokes)
{
    if (strokes.empty())
        return;
    // Room for the whole batch, growing by half at least so that a long
    // stroke is copied only a few times.
    const auto makeRoom = [](auto& list, size_t needed) {
        if (needed > list.capacity())
            list.reserve(std::max(needed, list.capacity() + list.capacity() / 2));
    };
    makeRoom(m_codes, m_codes.size() + strokes.size());
    // Chained, each segment adds one point (the first of all two); one that
    // breaks the chain makes room of its own in Unchain.
    const size_t newPoints = m_chained ? strokes.size() + (m_points.empty() ? 1 : 0) : 2 * strokes.size();
    makeRoom(m_points, m_points.size() + newPoints);
    // Each segment written straight into the room, none of which is zeroed
    // first.
    for (const PlainStroke& stroke : strokes) {
        AppendPoints(stroke.From(), stroke.To());
        m_codes.push_back(Code{stroke.kind, stroke.position});
    }
}

HandwriteStroke StrokeStore::At(size_t index) const
{
    if (!m_extras.empty()) {
        const auto extra = std::lower_bound(m_extras.begin(), m_extras.end(), index,
                                            [](const Extra& e, size_t at) { return e.index < at; });
        if (extra != m_extras.end() && extra->index == index) {
            HandwriteStroke stroke(extra->kind, From(index), To(index), extra->position);
            stroke.text = extra->text;
            return stroke;
        }
    }
    const Code code = m_codes[index];
    return HandwriteStroke(code.kind, From(index), To(index), code.position);
}

void StrokeStore::Unchain()
{
    // Once per store at most: the points of the segments so far, doubled.
    std::vector<BoardPoint, ArenaAllocator<BoardPoint>> points(m_points.get_allocator());
    points.reserve(2 * std::max(m_codes.size(), m_reservedSegments) + 2);
    for (size_t i = 0; i < m_codes.size(); ++i) {
        points.push_back(m_points[i]);
        points.push_back(m_points[i + 1]);
    }
    m_points.swap(points);
    m_chained = false;
}

void StrokeStore::ShrinkToFit()
{
    if (m_points.get_allocator().Arena())
        return;
    m_points.shrink_to_fit();
    m_codes.shrink_to_fit();
}

void StrokeStore::swap(StrokeStore& other) noexcept
{
    m_points.swap(other.m_points);
    m_codes.swap(other.m_codes);
    std::swap(m_chained, other.m_chained);
    std::swap(m_reservedSegments, other.m_reservedSegments);
    m_extras.swap(other.m_extras);
}
