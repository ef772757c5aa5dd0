#include "board/elements/HandwriteElem.h"

#include <algorithm>
#include <cstring>

#include "board/elements/HitTests.h"
#include "board/pens/DrawPenRegistry.h"
#include "board/stream/ApErrorCodes.h"
#include "board/stream/CApException.h"
#include "board/stream/ReadBudget.h"
#include "board/stream/RecordArena.h"

namespace {

// Room for a typical stroke made by the tool, taken at its first segment
// so that elements read from a file never carry it.
constexpr size_t kReservedStrokes = 64;
// A count read from a file reserves at most this much ahead of the records
// that really arrive.
constexpr uint32_t kMaxStrokesReservedAhead = 4096;

}  // namespace

HandwriteElem::HandwriteElem() : m_bounds(board::MakeRect(0, 0, 0, 0)) {}

void HandwriteElem::AddStroke(const HandwriteStroke& stroke)
{
    if (m_strokes.capacity() == 0)
        m_strokes.reserve(kReservedStrokes);
    m_strokes.push_back(stroke);
}

bool HandwriteElem::Equals(const IDrawElem& other) const
{
    if (std::strcmp(GetName(), other.GetName()) != 0)
        return false;
    const auto* handwrite = dynamic_cast<const HandwriteElem*>(&other);
    if (handwrite == nullptr)
        return false;
    if (m_pen && handwrite->m_pen) {
        if (!handwrite->m_pen->Equals(*m_pen))
            return false;
    } else if (m_pen || handwrite->m_pen) {
        return false;
    }
    if (handwrite->m_strokes.size() < m_strokes.size())
        return false;
    return std::equal(m_strokes.begin(), m_strokes.end(), handwrite->m_strokes.begin());
}

RefPtr<IDrawElem> HandwriteElem::Clone() const
{
    return MakeRef<HandwriteElem>();
}

void HandwriteElem::Draw(IDrawCanvas* canvas) const
{
    if (!m_pen)
        return;
    m_pen->BeginDraw();
    for (const HandwriteStroke& stroke : m_strokes)
        m_pen->DrawSegment(canvas, stroke);
    m_pen->EndDraw();
}

void HandwriteElem::GetBounds(RECT* out) const
{
    *out = m_bounds;
}

bool HandwriteElem::HitTest(const HitRegion* region) const
{
    return std::any_of(m_strokes.begin(), m_strokes.end(), [region](const HandwriteStroke& stroke) {
        return SegmentHitsBox(stroke.from, stroke.to, *region);
    });
}

void HandwriteElem::Write(TaggedStream& stream) const
{
    if (!m_pen)
        throw CApException(kErrSystemInternal, "null IDrawPen in HandwriteElem");
    WriteDrawPen(stream, *m_pen);
    WriteTaggedUInt(stream, m_id);
    CheckWriting(stream);
    WriteTaggedUInt(stream, static_cast<uint32_t>(m_strokes.size()));
    for (const HandwriteStroke& stroke : m_strokes) {
        CheckWriting(stream);
        WriteTaggedStroke(stream, stroke);
    }
}

void HandwriteElem::Read(TaggedStream& stream)
{
    m_pen = ReadDrawPen(stream);
    CheckReading(stream);
    ReadTaggedUInt(stream, m_id);
    CheckReading(stream);
    uint32_t count = 0;
    ReadTaggedUInt(stream, count);
    // The count is trusted for sizing only up to a small bound: beyond it,
    // each stroke must arrive before it takes room.
    ArenaAllocator<HandwriteStroke> allocator;
    if (stream.arena != nullptr)
        allocator = ArenaAllocator<HandwriteStroke>(stream.arena->shared_from_this());
    std::vector<HandwriteStroke, ArenaAllocator<HandwriteStroke>> strokes(allocator);
    strokes.reserve(std::min(count, kMaxStrokesReservedAhead));
    for (uint32_t i = 0; i < count; ++i) {
        if (stream.budget != nullptr)
            stream.budget->TakeStroke();
        HandwriteStroke stroke;
        ReadTaggedStroke(stream, stroke);
        strokes.push_back(std::move(stroke));
    }
    // Arena memory is not given back one record at a time: shrinking there
    // would only take more.
    if (stream.arena == nullptr && strokes.capacity() > strokes.size())
        strokes.shrink_to_fit();
    m_strokes.swap(strokes);
    ComputeBounds();
}

void HandwriteElem::SetPen(const IDrawPen* pen)
{
    m_pen = pen ? pen->Clone() : nullptr;
}

void HandwriteElem::ComputeId()
{
    m_id = 0;
    m_id = ComputeElementId(*this);
}

void HandwriteElem::ComputeBounds()
{
    RECT bounds = board::MakeRect(0, 0, 0, 0);
    const int32_t lineWidth = m_pen ? m_pen->GetLineWidth() : 0;
    if (lineWidth > 0 && !m_strokes.empty()) {
        // Every grown segment is a non-empty rectangle, so their union is
        // the box around all points, grown once.
        int32_t left = m_strokes.front().from.x;
        int32_t right = left;
        int32_t top = m_strokes.front().from.y;
        int32_t bottom = top;
        for (const HandwriteStroke& stroke : m_strokes) {
            left = std::min({left, stroke.from.x, stroke.to.x});
            right = std::max({right, stroke.from.x, stroke.to.x});
            top = std::min({top, stroke.from.y, stroke.to.y});
            bottom = std::max({bottom, stroke.from.y, stroke.to.y});
        }
        bounds = board::MakeRect(left, top, right, bottom);
        board::InflateRect(bounds, lineWidth, lineWidth);
        m_bounds = bounds;
        return;
    }
    for (const HandwriteStroke& stroke : m_strokes) {
        RECT segment = board::RectFromCorners(stroke.from.x, stroke.from.y, stroke.to.x, stroke.to.y);
        board::InflateRect(segment, lineWidth, lineWidth);
        board::UnionRect(bounds, bounds, segment);
    }
    m_bounds = bounds;
}
