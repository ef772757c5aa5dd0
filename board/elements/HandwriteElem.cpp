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

void HandwriteElem::Append(PackedStrokes& strokes, std::vector<StrokeExtra>& extras,
                           const HandwriteStroke& stroke)
{
    const auto fitsByte = [](int32_t value) { return value >= 0 && value <= 0xFF; };
    PackedStroke packed;
    packed.from = stroke.from;
    packed.to = stroke.to;
    packed.kind = static_cast<uint8_t>(stroke.kind);
    packed.position = static_cast<uint8_t>(stroke.position);
    packed.hasExtra = !fitsByte(stroke.kind) || !fitsByte(stroke.position) || !stroke.text.IsEmpty();
    if (packed.hasExtra)
        extras.push_back(StrokeExtra{strokes.size(), stroke.kind, stroke.position, stroke.text});
    strokes.push_back(packed);
}

const HandwriteElem::StrokeExtra& HandwriteElem::ExtraAt(size_t index) const
{
    return *std::lower_bound(m_extras.begin(), m_extras.end(), index,
                             [](const StrokeExtra& extra, size_t at) { return extra.index < at; });
}

HandwriteStroke HandwriteElem::StrokeAt(size_t index) const
{
    const PackedStroke& packed = m_strokes[index];
    if (!packed.hasExtra)
        return HandwriteStroke(packed.kind, packed.from, packed.to, packed.position);
    const StrokeExtra& extra = ExtraAt(index);
    HandwriteStroke stroke(extra.kind, packed.from, packed.to, extra.position);
    stroke.text = extra.text;
    return stroke;
}

void HandwriteElem::AddStroke(const HandwriteStroke& stroke)
{
    if (m_strokes.capacity() == 0)
        m_strokes.reserve(kReservedStrokes);
    Append(m_strokes, m_extras, stroke);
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
    for (size_t i = 0; i < m_strokes.size(); ++i) {
        const PackedStroke& a = m_strokes[i];
        const PackedStroke& b = handwrite->m_strokes[i];
        if (a.from != b.from || a.to != b.to || a.kind != b.kind || a.position != b.position ||
            a.hasExtra != b.hasExtra)
            return false;
        if (a.hasExtra && StrokeAt(i) != handwrite->StrokeAt(i))
            return false;
    }
    return true;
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
    for (size_t i = 0; i < m_strokes.size(); ++i)
        m_pen->DrawSegment(canvas, StrokeAt(i));
    m_pen->EndDraw();
}

void HandwriteElem::GetBounds(RECT* out) const
{
    *out = m_bounds;
}

bool HandwriteElem::HitTest(const HitRegion* region) const
{
    return std::any_of(m_strokes.begin(), m_strokes.end(), [region](const PackedStroke& stroke) {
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
    for (size_t i = 0; i < m_strokes.size(); ++i) {
        CheckWriting(stream);
        WriteTaggedStroke(stream, StrokeAt(i));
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
    ArenaAllocator<PackedStroke> allocator;
    if (stream.arena != nullptr)
        allocator = ArenaAllocator<PackedStroke>(stream.arena->shared_from_this());
    PackedStrokes strokes(allocator);
    std::vector<StrokeExtra> extras;
    strokes.reserve(std::min(count, kMaxStrokesReservedAhead));
    size_t done = 0;
    while (done < count) {
        // Plain records straight from the buffer; anything else (a record
        // with text, or one across the buffer's end) one at a time.
        done += ReadPlainStrokes(stream, count - done, strokes);
        if (done == count)
            break;
        if (stream.budget != nullptr)
            stream.budget->TakeStroke();
        HandwriteStroke stroke;
        ReadTaggedStroke(stream, stroke);
        Append(strokes, extras, stroke);
        ++done;
    }
    // Arena memory is not given back one record at a time: shrinking there
    // would only take more.
    if (stream.arena == nullptr && strokes.capacity() > strokes.size())
        strokes.shrink_to_fit();
    m_strokes.swap(strokes);
    m_extras.swap(extras);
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
        for (const PackedStroke& stroke : m_strokes) {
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
    for (const PackedStroke& stroke : m_strokes) {
        RECT segment = board::RectFromCorners(stroke.from.x, stroke.from.y, stroke.to.x, stroke.to.y);
        board::InflateRect(segment, lineWidth, lineWidth);
        board::UnionRect(bounds, bounds, segment);
    }
    m_bounds = bounds;
}
