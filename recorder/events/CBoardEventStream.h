#pragma once
// Encodes board events (codes and fields in BoardEventFormat.h) into the
// recording's event buffer and sends them, on FlushEvents, as one
// board-event sample. The recording controller owns one and calls it while
// a recording with board events runs; deciding that is the controller's.
//
// Every event goes into the buffer whole or not at all: when an event does
// not fit behind the events already buffered, those are sent first and the
// event is written into the emptied buffer; an event larger than the whole
// buffer (a page reset with a huge picture) is dropped whole, and a writer
// that fails half-way takes back what it wrote. The reader therefore always
// finds whole events in a sample.
//
// User-interface thread only.
#include <cstdint>
#include <list>
#include <memory>
#include <ostream>
#include <vector>

#include "board/common/Geometry.h"
#include "board/elements/IDrawElem.h"
#include "board/model/BoardEventWriter.h"
#include "board/stream/TaggedStream.h"
#include "log/RefCounted.h"
#include "recorder/events/BoardEventFormat.h"
#include "recorder/events/BoundedEventBuf.h"
#include "recorder/screen/IDataSampleTarget.h"

class IDrawPen;
class BackgroundPicture;
struct HandwriteStroke;

namespace morvu {

// What a page reset describes besides the elements.
struct PageResetRecord {
    ResetPageKind kind = ResetPageKind::Board;
    std::int32_t scrollX = 0;
    std::int32_t scrollY = 0;
    std::int32_t zoom = 1;
    COLORREF colour = 0;                         // Board mode only
    const BackgroundPicture* picture = nullptr;  // none when null or empty
};

enum class EventWrite { Written = 1, Dropped };

class CBoardEventStream {
public:
    using ElementList = std::list<RefPtr<IDrawElem>>;

    explicit CBoardEventStream(IDataSampleTarget& target);
    CBoardEventStream(const CBoardEventStream&) = delete;
    CBoardEventStream& operator=(const CBoardEventStream&) = delete;

    // Code 1; `pen` may be null (a segment continuing a stroke).
    EventWrite WriteStrokeSegment(const HandwriteStroke& segment, const IDrawPen* pen, const RECT& changed);
    // Code 2.
    EventWrite WriteElementAdded(const IDrawElem& element);
    // Code 3.
    EventWrite WriteElementsRemoved(const std::vector<std::uint32_t>& ids);
    // Code 32; the view is remembered for WriteRememberedView.
    EventWrite WriteViewChange(std::int32_t scrollX, std::int32_t scrollY, std::int32_t zoom);
    // Code 32 with the view last written or set by a page reset.
    EventWrite WriteRememberedView();
    // Code 33.
    EventWrite WritePointer(std::int32_t x, std::int32_t y, PointerVisibility visibility);
    // Code 64 and what follows it as one unit: in Board mode the view, then
    // one element-added event per element in order. On success the view is
    // remembered and the next flush is a key sample.
    EventWrite WritePageReset(const PageResetRecord& page, const ElementList& elements);

    // The next flushed sample is a key sample.
    void MarkKeySample() { m_keySample = true; }
    // Sends the buffered events as one sample (nothing when none are
    // buffered), then empties the buffer and clears the key mark.
    void FlushEvents();
    // Forgets the buffered events without sending them.
    void Discard();

    std::size_t BufferedBytes() const { return m_buffer.Position(); }
    std::int32_t LastViewX() const { return m_lastViewX; }
    std::int32_t LastViewY() const { return m_lastViewY; }
    std::int32_t LastZoom() const { return m_lastZoom; }

private:
    template <typename Body>
    EventWrite WriteWhole(Body&& body);
    void PutViewChange(std::int32_t scrollX, std::int32_t scrollY, std::int32_t zoom);

    IDataSampleTarget& m_target;
    // '0' and the event bytes behind it, so a raw payload needs no copy.
    std::unique_ptr<char[]> m_raw;
    // 'z', the u32 count and room for the compressed events.
    std::unique_ptr<std::uint8_t[]> m_compressed;
    BoundedEventBuf m_buffer;
    std::ostream m_out;
    TaggedStream m_stream;
    bool m_keySample = false;
    std::int32_t m_lastViewX = 0;
    std::int32_t m_lastViewY = 0;
    std::int32_t m_lastZoom = 1;
};

}  // namespace morvu
