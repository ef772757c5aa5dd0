#include "replay/player/CBoardEventPlayer.h"

#include <zlib.h>

#include <exception>
#include <new>
#include <algorithm>
#include <utility>

#include "board/elements/ElementFactory.h"
#include "board/model/BackgroundPicture.h"
#include "board/pens/DrawPenRegistry.h"
#include "board/stream/ApErrorCodes.h"
#include "board/stream/CApException.h"
#include "recorder/events/BoardEventFormat.h"

namespace morvu {

using namespace boardevents;

namespace {

// Ends a sample at a code that has no handler.
struct UnknownEventCode {};

std::int32_t ReadInt(TaggedStream& stream)
{
    std::int32_t value = 0;
    ReadTaggedInt(stream, value);
    return value;
}

char ReadChar(TaggedStream& stream)
{
    char value = 0;
    ReadTaggedChar(stream, value);
    return value;
}

std::uint32_t GetU32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

}  // namespace

CBoardEventPlayer::CBoardEventPlayer(IReplaySurface& surface)
    : m_surface(surface), m_stream(TaggedStream::Reader(m_events))
{
    m_handlers.emplace(kStrokeSegment, &CBoardEventPlayer::OnStrokeSegment);
    m_handlers.emplace(kElementAdded, &CBoardEventPlayer::OnElementAdded);
    m_handlers.emplace(kElementsRemoved, &CBoardEventPlayer::OnElementsRemoved);
    m_handlers.emplace(kPageReset, &CBoardEventPlayer::OnPageReset);
    m_handlers.emplace(kViewChange, &CBoardEventPlayer::OnViewChange);
    m_handlers.emplace(kPointer, &CBoardEventPlayer::OnPointer);
    m_pending.reserve(1024);
    m_slots.reserve(1024);
    m_slotBounds.reserve(1024);
}

CBoardEventPlayer::~CBoardEventPlayer() = default;

SampleEnd CBoardEventPlayer::PlaySample(const std::uint8_t* payload, std::size_t sizeBytes, bool preroll)
{
    if (sizeBytes == 0 || !payload)
        return SampleEnd::Empty;
    try {
        if (!Unpack(payload, sizeBytes))
            return SampleEnd::NotInflated;
    } catch (...) {
        // Only the copy of the events can fail here: out of memory.
        return SampleEnd::OutOfMemory;
    }
    m_preroll = preroll;
    const SampleEnd end = PlayEvents();
    // The events stay in the parser only as long as the sample is played.
    m_events.str(std::string());
    if (end == SampleEnd::Played)
        m_preroll = false;
    return end;
}

bool CBoardEventPlayer::Unpack(const std::uint8_t* payload, std::size_t sizeBytes)
{
    std::string events;
    if (payload[0] == kCompressedMarker) {
        if (sizeBytes < kCompressedHeaderBytes)
            return false;
        const std::size_t stated = GetU32(payload + 1);
        const std::size_t compressed = sizeBytes - kCompressedHeaderBytes;
        if (stated == 0 || stated > kMaxInflatedBytes || stated / kMaxInflateRatio > compressed)
            return false;
        events.resize(stated);
        uLongf produced = static_cast<uLongf>(stated);
        if (uncompress(reinterpret_cast<Bytef*>(events.data()), &produced, payload + kCompressedHeaderBytes,
                       static_cast<uLong>(compressed)) != Z_OK)
            return false;
        events.resize(produced);
    } else {
        // The recorder writes '0'; any other marker is taken as raw as well.
        events.assign(reinterpret_cast<const char*>(payload) + 1, sizeBytes - 1);
    }
    m_events.clear();
    m_events.str(std::move(events));
    return true;
}

SampleEnd CBoardEventPlayer::PlayEvents()
{
    try {
        do {
            const int code = ReadChar(m_stream);
            const auto handler = m_handlers.find(code);
            if (handler == m_handlers.end())
                throw UnknownEventCode{};
            (this->*handler->second)(m_stream);
        } while (m_events.peek() != std::char_traits<char>::eof());
        return SampleEnd::Played;
    } catch (const UnknownEventCode&) {
        return SampleEnd::UnknownEvent;
    } catch (const std::bad_alloc&) {
        return SampleEnd::OutOfMemory;
    } catch (...) {
        // A reader's CApException, or whatever else a pen or element threw:
        // a bad sample never ends the replay.
        return SampleEnd::Malformed;
    }
}

void CBoardEventPlayer::ForgetStroke()
{
    m_pending.clear();
    m_surface.EndStroke();
    if (m_pen)
        m_pen->EndDraw();
    m_pen.Reset();
}

void CBoardEventPlayer::OnStrokeSegment(TaggedStream& stream)
{
    if (ReadChar(stream) != 0) {
        RefPtr<IDrawPen> pen = ReadDrawPen(stream);
        if (m_pen)
            m_pen->EndDraw();
        m_pen = std::move(pen);
        m_pen->BeginDraw();
    }
    HandwriteStroke segment;
    ReadTaggedStroke(stream, segment);
    // One read after the other: argument order is unspecified.
    const std::int32_t left = ReadInt(stream);
    const std::int32_t top = ReadInt(stream);
    const std::int32_t right = ReadInt(stream);
    const std::int32_t bottom = ReadInt(stream);
    if (m_pending.size() >= kMaxPendingSegments)
        throw CApException(kErrInvalidBoardFile, "Stroke has too many segments");
    m_pending.push_back(segment);
    m_surface.DrawStrokeSegment(m_pen.Get(), m_pending.back(), board::MakeRect(left, top, right, bottom),
                                m_preroll);
}

void CBoardEventPlayer::OnElementAdded(TaggedStream& stream)
{
    RefPtr<IDrawElem> element = ElementFactory::Instance().ReadElement(stream);
    if (m_liveElements >= kMaxElements)
        throw CApException(kErrInvalidBoardFile, "Page has too many elements");
    AddElement(element);
    m_surface.DrawAddedElement(*element, !m_pending.empty(), m_preroll);
    m_pending.clear();
    m_surface.EndStroke();
}

void CBoardEventPlayer::OnElementsRemoved(TaggedStream& stream)
{
    std::uint32_t count = 0;
    ReadTaggedUInt(stream, count);
    // Nothing is reserved from the stored count: each id is read first, and
    // an id the page does not hold costs only its own bytes.
    RECT area = board::MakeRect(0, 0, 0, 0);
    bool removed = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t id = 0;
        ReadTaggedUInt(stream, id);
        const auto found = m_idSlots.find(id);
        if (found == m_idSlots.end())
            continue;
        for (const std::size_t slot : found->second)
            TakeOut(slot, area);
        m_idSlots.erase(found);
        removed = true;
    }
    if (!removed)
        return;
    m_elementsCurrent = false;
    if (board::IsRectEmpty(area)) {
        PackSlots();
        return;
    }
    // In 64 bits: the sums of two page coordinates may pass the 32-bit range.
    HitRegion region;
    region.cx = static_cast<std::int32_t>((std::int64_t{area.right} + area.left) / 2);
    region.cy = static_cast<std::int32_t>((std::int64_t{area.bottom} + area.top) / 2);
    region.halfWidth = static_cast<std::int32_t>((std::int64_t{area.right} - area.left) / 2);
    region.halfHeight = static_cast<std::int32_t>((std::int64_t{area.bottom} - area.top) / 2);
    // Only what lies near the area is asked, in drawing order.
    std::vector<std::size_t> nearby;
    m_grid.Query(area, nearby);
    std::sort(nearby.begin(), nearby.end());
    nearby.erase(std::unique(nearby.begin(), nearby.end()), nearby.end());
    std::vector<RefPtr<IDrawElem>> redrawn;
    for (const std::size_t slot : nearby) {
        if (m_slots[slot] && m_slots[slot]->HitTest(&region))
            redrawn.push_back(m_slots[slot]);
    }
    PackSlots();
    m_surface.RepaintArea(area, redrawn, m_preroll);
}

void CBoardEventPlayer::TakeOut(std::size_t slot, RECT& area)
{
    RefPtr<IDrawElem> element = std::move(m_slots[slot]);
    if (!element)
        return;
    --m_liveElements;
    m_grid.Remove(slot, m_slotBounds[slot]);
    RECT bounds;
    element->GetBounds(&bounds);
    board::UnionRect(area, area, bounds);
}

void CBoardEventPlayer::PackSlots()
{
    // Packing visits every slot: done once the empty ones are as many as
    // the full, so each remove pays for it a slot at a time.
    constexpr std::size_t kMinimumEmptySlots = 1024;
    const std::size_t empty = m_slots.size() - m_liveElements;
    if (empty < kMinimumEmptySlots || empty < m_liveElements)
        return;
    // Built aside and swapped in: a failed allocation leaves the page as it was.
    std::vector<RefPtr<IDrawElem>> slots;
    std::vector<RECT> bounds;
    std::unordered_map<std::uint32_t, std::vector<std::size_t>> idSlots;
    ElementGrid grid;
    slots.reserve(m_liveElements);
    bounds.reserve(m_liveElements);
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        if (!m_slots[i])
            continue;
        const std::size_t slot = slots.size();
        idSlots[m_slots[i]->GetId()].push_back(slot);
        grid.Insert(slot, m_slotBounds[i]);
        slots.push_back(m_slots[i]);
        bounds.push_back(m_slotBounds[i]);
    }
    m_slots.swap(slots);
    m_slotBounds.swap(bounds);
    m_idSlots.swap(idSlots);
    m_grid.Swap(grid);
}

const std::vector<RefPtr<IDrawElem>>& CBoardEventPlayer::Elements() const
{
    if (!m_elementsCurrent) {
        m_elements.clear();
        m_elements.reserve(m_liveElements);
        for (const RefPtr<IDrawElem>& element : m_slots) {
            if (element)
                m_elements.push_back(element);
        }
        m_elementsCurrent = true;
    }
    return m_elements;
}

void CBoardEventPlayer::OnViewChange(TaggedStream& stream)
{
    const std::int32_t x = ReadInt(stream);
    const std::int32_t y = ReadInt(stream);
    const std::int32_t zoom = ReadInt(stream);
    m_viewX = x;
    m_viewY = y;
    m_viewZoom = zoom;
    if (!m_preroll)
        m_surface.ApplyView(x, y, zoom);
}

void CBoardEventPlayer::OnPointer(TaggedStream& stream)
{
    std::uint8_t shown = 0;
    ReadTaggedByte(stream, shown);
    const std::int32_t x = ReadInt(stream);
    const std::int32_t y = ReadInt(stream);
    m_pointerX = x;
    m_pointerY = y;
    m_surface.MovePointer(!m_preroll && shown != 0);
}

void CBoardEventPlayer::ReadPicture(TaggedStream& stream)
{
    // The old picture goes first: a record that fails leaves none.
    m_picture.reset();
    if (ReadChar(stream) != 1)
        return;
    auto picture = std::make_unique<BackgroundPicture>();
    ReadTaggedPicture(stream, *picture);
    if (!picture->IsEmpty())
        m_picture = std::move(picture);
}

void CBoardEventPlayer::AddElement(RefPtr<IDrawElem> element)
{
    const std::uint32_t id = element->GetId();
    RECT bounds;
    element->GetBounds(&bounds);
    // Room first, so that a failed allocation leaves the page as it was.
    if (m_slots.size() == m_slots.capacity())
        m_slots.reserve(m_slots.size() * 2 + 1);
    if (m_slotBounds.size() == m_slotBounds.capacity())
        m_slotBounds.reserve(m_slotBounds.size() * 2 + 1);
    const std::size_t slot = m_slots.size();
    std::vector<std::size_t>& slotsOfId = m_idSlots[id];
    slotsOfId.push_back(slot);
    try {
        m_grid.Insert(slot, bounds);
    } catch (...) {
        slotsOfId.pop_back();
        if (slotsOfId.empty())
            m_idSlots.erase(id);
        throw;
    }
    m_slots.push_back(std::move(element));
    m_slotBounds.push_back(bounds);
    ++m_liveElements;
    m_elementsCurrent = false;
}

void CBoardEventPlayer::ClearPage()
{
    m_slots.clear();
    m_slotBounds.clear();
    m_idSlots.clear();
    m_grid.Clear();
    m_liveElements = 0;
    m_elements.clear();
    m_elementsCurrent = true;
    m_surface.EndStroke();
}

void CBoardEventPlayer::OnPageReset(TaggedStream& stream)
{
    m_boardMode = ReadChar(stream) != 0;
    if (m_boardMode) {
        std::uint32_t colour = 0;
        ReadTaggedUInt(stream, colour);
        m_pageColour = colour;
        ReadPicture(stream);
        m_pending.clear();
        ClearPage();
        m_surface.ResetBoardPage(m_preroll);
        return;
    }
    ReadPicture(stream);
    // The stroke in progress and the overlay's pixels stay.
    m_surface.ResetWindowPage();
    ClearPage();
}

}  // namespace morvu
