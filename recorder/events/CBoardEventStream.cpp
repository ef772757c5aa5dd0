/*
 * Encodes board events as tagged values into a fixed buffer and hands its contents to the target
 * as one sample per flush. Each event goes through WriteWhole, which keeps it complete or takes it
 * back, sending the earlier events first when room runs out. The field order here is what
 * DecodeBoardEvents reads, so the two have to change together. The last view is remembered for
 * resending, and a key mark waits for the next sample that goes out.
 */
#include "recorder/events/CBoardEventStream.h"

#include <zlib.h>

#include "board/elements/ElementFactory.h"
#include "board/model/BackgroundPicture.h"
#include "board/pens/DrawPenRegistry.h"
#include "board/pens/HandwriteStroke.h"
#include "recorder/screen/ScreenStreamFormat.h"

namespace morvu {

using namespace boardevents;

namespace {

void PutCode(TaggedStream& stream, EventCode code)
{
    WriteTaggedChar(stream, static_cast<char>(code));
}

}  // namespace

// The event buffer starts one byte into m_raw, behind the marker, so a raw sample goes out without
// copying. m_buffer, m_out and m_stream are each built on the one before and must be declared in
// that order.
CBoardEventStream::CBoardEventStream(IDataSampleTarget& target)
    : m_target(target),
      m_raw(new char[1 + kMaxEventBytes]),
      m_compressed(new std::uint8_t[kCompressedHeaderBytes + kMaxCompressedBytes]),
      m_buffer(m_raw.get() + 1, kMaxEventBytes),
      m_out(&m_buffer),
      m_stream(TaggedStream::Writer(m_out))
{
    m_raw[0] = static_cast<char>(kRawMarker);
    m_compressed[0] = kCompressedMarker;
}

template <typename Body>
EventWrite CBoardEventStream::WriteWhole(Body&& body)
{
    // Runs at most twice, so a body must do nothing but write. With 500000 bytes buffered, an
    // event of 30000 does not fit in 524287: it is wound back, the 500000 are sent, and it is
    // written again at position 0. An event that overflows from position 0 is dropped.
    for (;;) {
        const std::size_t start = m_buffer.Position();
        try {
            body();
            // A body that returns is not proof of success: the output stream can fail without
            // throwing.
            if (!m_buffer.Overflowed() && m_out.good())
                return EventWrite::Written;
        } catch (...) {
            // A full buffer ends the write with the tagged stream's failure
            // (a CApException); anything else is a failure of the event itself.
        }
        // Read before Rewind, which clears the flag.
        const bool full = m_buffer.Overflowed();
        m_buffer.Rewind(start);
        // The stream's error bits would otherwise make every later write fail.
        m_out.clear();
        if (!full || start == 0)
            return EventWrite::Dropped;  // failed on its own, or larger than the whole buffer
        // Make room: send the events before this one, then try it alone.
        FlushEvents();
    }
}

void CBoardEventStream::PutViewChange(std::int32_t scrollX, std::int32_t scrollY, std::int32_t zoom)
{
    PutCode(m_stream, kViewChange);
    WriteTaggedInt(m_stream, scrollX);
    WriteTaggedInt(m_stream, scrollY);
    WriteTaggedInt(m_stream, zoom);
}

EventWrite CBoardEventStream::WriteStrokeSegment(const HandwriteStroke& segment, const IDrawPen* pen,
                                                 const RECT& changed)
{
    return WriteWhole([&] {
        PutCode(m_stream, kStrokeSegment);
        WriteTaggedChar(m_stream, pen ? 1 : 0);
        if (pen)
            WriteDrawPen(m_stream, *pen);
        WriteTaggedStroke(m_stream, segment);
        WriteTaggedInt(m_stream, changed.left);
        WriteTaggedInt(m_stream, changed.top);
        WriteTaggedInt(m_stream, changed.right);
        WriteTaggedInt(m_stream, changed.bottom);
    });
}

EventWrite CBoardEventStream::WriteElementAdded(const IDrawElem& element)
{
    return WriteWhole([&] {
        PutCode(m_stream, kElementAdded);
        WriteStoredElement(m_stream, element);
    });
}

EventWrite CBoardEventStream::WriteElementsRemoved(const std::vector<std::uint32_t>& ids)
{
    return WriteWhole([&] {
        PutCode(m_stream, kElementsRemoved);
        WriteTaggedUInt(m_stream, static_cast<std::uint32_t>(ids.size()));
        for (const std::uint32_t id : ids)
            WriteTaggedUInt(m_stream, id);
    });
}

EventWrite CBoardEventStream::WriteViewChange(std::int32_t scrollX, std::int32_t scrollY, std::int32_t zoom)
{
    const EventWrite result = WriteWhole([&] { PutViewChange(scrollX, scrollY, zoom); });
    // Remembered even when the event was dropped, so a later resend still gives the newest view.
    m_lastViewX = scrollX;
    m_lastViewY = scrollY;
    m_lastZoom = zoom;
    return result;
}

EventWrite CBoardEventStream::WriteRememberedView()
{
    return WriteWhole([&] { PutViewChange(m_lastViewX, m_lastViewY, m_lastZoom); });
}

EventWrite CBoardEventStream::WritePointer(std::int32_t x, std::int32_t y, PointerVisibility visibility)
{
    return WriteWhole([&] {
        PutCode(m_stream, kPointer);
        WriteTaggedByte(m_stream, visibility == PointerVisibility::Shown ? 1 : 0);
        WriteTaggedInt(m_stream, x);
        WriteTaggedInt(m_stream, y);
    });
}

EventWrite CBoardEventStream::WritePageReset(const PageResetRecord& page, const ElementList& elements)
{
    const bool isBoard = page.kind == ResetPageKind::Board;
    // An empty picture is recorded as none, so the flag and the data behind it agree.
    const bool pictureFollows = page.picture && !page.picture->IsEmpty();
    // The reset, its view and its elements form one unit: either the whole page is recorded or
    // nothing of it, and a page larger than the buffer is dropped.
    const EventWrite result = WriteWhole([&] {
        PutCode(m_stream, kPageReset);
        WriteTaggedChar(m_stream, isBoard ? 1 : 0);
        if (isBoard)
            WriteTaggedUInt(m_stream, page.colour);
        WriteTaggedChar(m_stream, pictureFollows ? 1 : 0);
        if (pictureFollows)
            WriteTaggedPicture(m_stream, *page.picture);
        if (isBoard)
            PutViewChange(page.scrollX, page.scrollY, page.zoom);
        for (const RefPtr<IDrawElem>& element : elements) {
            // No element count is written, so a null entry can be left out without upsetting the
            // reader.
            if (!element)
                continue;
            PutCode(m_stream, kElementAdded);
            WriteStoredElement(m_stream, *element);
        }
    });
    // The key mark covers the whole buffer, including events that were waiting ahead of the reset.
    // A window page's view is remembered here although it is not written.
    if (result == EventWrite::Written) {
        m_keySample = true;
        m_lastViewX = page.scrollX;
        m_lastViewY = page.scrollY;
        m_lastZoom = page.zoom;
    }
    return result;
}

void CBoardEventStream::FlushEvents()
{
    const std::size_t n = m_buffer.Position();
    if (n == 0)
        return;
    const DataSampleKey key = m_keySample ? DataSampleKey::Key : DataSampleKey::Ordinary;
    const auto* raw = reinterpret_cast<const std::uint8_t*>(m_raw.get());
    const std::uint8_t* payload = raw;
    std::size_t payloadBytes = 1 + n;
    // 50 event bytes go out raw as a payload of 51; from 51 event bytes on, compression is tried.
    if (n > kMaxRawEventBytes) {
        uLongf compressedBytes = kMaxCompressedBytes;
        // If compression fails, for example because the result does not fit, the raw payload
        // chosen above is sent instead.
        if (compress2(m_compressed.get() + kCompressedHeaderBytes, &compressedBytes, raw + 1, n,
                      kCompressionLevel) == Z_OK) {
            screenstream::PutU32(m_compressed.get() + 1, static_cast<std::uint32_t>(n));
            payload = m_compressed.get();
            payloadBytes = kCompressedHeaderBytes + compressedBytes;
        }
    }
    m_target.WriteDataSample(payload, payloadBytes, key);
    // Reached only once the target has returned; if it throws, the events and the key mark are
    // still in place.
    m_keySample = false;
    Discard();
}

// Forgets the buffered events and the stream's error state, but keeps the key mark and the
// remembered view.
void CBoardEventStream::Discard()
{
    m_buffer.Rewind(0);
    m_out.clear();
}

}  // namespace morvu
