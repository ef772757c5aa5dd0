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
// Outside a board's read (no budget), a count reserves at most this much
// ahead of the records that really arrive.
constexpr uint32_t kMaxStrokesReservedAhead = 4096;

// Takes the stream's budget away while the records it has already paid for
// are read, and gives it back.
class BudgetPaid {
public:
    explicit BudgetPaid(TaggedStream& stream) : m_stream(stream), m_budget(stream.budget)
    {
        stream.budget = nullptr;
    }
    ~BudgetPaid() { m_stream.budget = m_budget; }
    BudgetPaid(const BudgetPaid&) = delete;
    BudgetPaid& operator=(const BudgetPaid&) = delete;

private:
    TaggedStream& m_stream;
    ReadBudget* m_budget;
};
// Plain records decoded at a time, on the stack.
constexpr size_t kPlainBatch = 256;

}  // namespace

HandwriteElem::HandwriteElem() : m_bounds(board::MakeRect(0, 0, 0, 0)) {}

void HandwriteElem::AddStroke(const HandwriteStroke& stroke)
{
    if (m_strokes.empty())
        m_strokes.Reserve(kReservedStrokes);
    m_strokes.Append(stroke);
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
        if (m_strokes.At(i) != handwrite->m_strokes.At(i))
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
    m_pen->BeginWholeDraw();
    for (size_t i = 0; i < m_strokes.size(); ++i)
        m_pen->DrawSegment(canvas, m_strokes.At(i));
    m_pen->EndDraw();
}

void HandwriteElem::GetBounds(RECT* out) const
{
    *out = m_bounds;
}

bool HandwriteElem::HitTest(const HitRegion* region) const
{
    for (size_t i = 0; i < m_strokes.size(); ++i) {
        if (SegmentHitsBox(m_strokes.From(i), m_strokes.To(i), *region))
            return true;
    }
    return false;
}

void HandwriteElem::Write(TaggedStream& stream) const
{
    if (!m_pen)
        throw CApException(kErrSystemInternal, "null IDrawPen in HandwriteElem");
    WriteDrawPen(stream, *m_pen);
    WriteTaggedUInt(stream, m_id);
    CheckWriting(stream);
    if (stream.budget != nullptr)
        stream.budget->TakeStrokes(m_strokes.size());
    WriteTaggedUInt(stream, static_cast<uint32_t>(m_strokes.size()));
    for (size_t i = 0; i < m_strokes.size(); ++i) {
        CheckWriting(stream);
        WriteTaggedStroke(stream, m_strokes.At(i));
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
    StrokeStore strokes;
    if (stream.arena != nullptr)
        strokes = StrokeStore(stream.arena->shared_from_this());
    // Reading a board, the declared count is paid from what the open may
    // still hold, at once, and sizes the storage once: growing it record by
    // record inside the page's arena, which gives nothing back, cost three
    // times the records. A count beyond what remains fails here. The room
    // is no more than the rest of the file can fill, so a short file that
    // declares millions takes only what its bytes could hold.
    if (stream.budget != nullptr) {
        stream.budget->TakeStrokes(count);
        strokes.Reserve(stream.budget->RecordsThatFit(count, kMinStrokeRecordBytes));
    } else {
        strokes.Reserve(std::min(count, kMaxStrokesReservedAhead));
    }
    const BudgetPaid paid(stream);
    // Plain records come straight from the buffer a batch at a time; any
    // other (a record with text, or one across the buffer's end) alone.
    PlainStroke batch[kPlainBatch];
    size_t done = 0;
    while (done < count) {
        const size_t taken =
            ReadPlainStrokes(stream, std::span(batch, std::min<size_t>(count - done, kPlainBatch)));
        strokes.Append(std::span<const PlainStroke>(batch, taken));
        done += taken;
        if (taken > 0 || done == count)
            continue;
        HandwriteStroke stroke;
        ReadTaggedStroke(stream, stroke);
        strokes.Append(stroke);
        ++done;
    }
    // Arena memory is not given back one record at a time: shrinking there
    // would only take more.
    strokes.ShrinkToFit();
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
        const std::span<const BoardPoint> points = m_strokes.Points();
        int32_t left = points.front().x;
        int32_t right = left;
        int32_t top = points.front().y;
        int32_t bottom = top;
        for (const BoardPoint& point : points) {
            left = std::min(left, point.x);
            right = std::max(right, point.x);
            top = std::min(top, point.y);
            bottom = std::max(bottom, point.y);
        }
        bounds = board::MakeRect(left, top, right, bottom);
        board::InflateRect(bounds, lineWidth, lineWidth);
        m_bounds = bounds;
        return;
    }
    for (size_t i = 0; i < m_strokes.size(); ++i) {
        const BoardPoint& from = m_strokes.From(i);
        const BoardPoint& to = m_strokes.To(i);
        RECT segment = board::RectFromCorners(from.x, from.y, to.x, to.y);
        board::InflateRect(segment, lineWidth, lineWidth);
        board::UnionRect(bounds, bounds, segment);
    }
    m_bounds = bounds;
}
