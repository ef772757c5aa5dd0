#pragma once
// Replays the board events of one board-event sample after another over the
// board model: elements, pens, strokes and pictures are the board's own, so
// they draw on the replay surface exactly as on the live board.
//
// Samples are outside input. A payload is '0' and the event bytes, or 'z',
// a u32 little-endian count and a zlib stream of that many event bytes; the
// count is bounded before anything is allocated. Any failure inside a sample
// (a reader's CApException, an unknown event code, an allocation that fails,
// any other exception) ends that sample: the events before it stay in
// effect, the rest of the sample is skipped, and the player goes on with the
// next sample.
//
// User-interface thread only (the board's registries are).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "board/common/Geometry.h"
#include "board/elements/IDrawElem.h"
#include "board/pens/HandwriteStroke.h"
#include "board/pens/IDrawPen.h"
#include "board/stream/TaggedStream.h"
#include "log/RefCounted.h"
#include "replay/player/IReplaySurface.h"

class BackgroundPicture;

namespace morvu {

// How a sample ended.
enum class SampleEnd {
    Played = 1,   // every event interpreted
    Empty,        // no payload
    NotInflated,  // a 'z' payload that is cut short, too large or does not inflate: dropped whole
    Malformed,    // an event a reader refused
    UnknownEvent,
    OutOfMemory,
};

class CBoardEventPlayer {
public:
    // Largest event run a 'z' payload may state, and its largest ratio to
    // the compressed bytes (zlib cannot do better than about 1032:1).
    static constexpr std::size_t kMaxInflatedBytes = std::size_t{64} << 20;
    static constexpr std::size_t kMaxInflateRatio = 1032;
    // Elements held on one page and segments held for the stroke in
    // progress; an event past them ends its sample.
    static constexpr std::size_t kMaxElements = 65536;
    static constexpr std::size_t kMaxPendingSegments = 65536;

    explicit CBoardEventPlayer(IReplaySurface& surface);
    ~CBoardEventPlayer();
    CBoardEventPlayer(const CBoardEventPlayer&) = delete;
    CBoardEventPlayer& operator=(const CBoardEventPlayer&) = delete;

    // One sample's payload (after the sample's header word).
    SampleEnd PlaySample(const std::uint8_t* payload, std::size_t sizeBytes, bool preroll);

    // Before a seek: the stroke in progress and its pen are forgotten.
    void ForgetStroke();

    // State the surface draws from.
    bool Preroll() const { return m_preroll; }
    bool BoardMode() const { return m_boardMode; }
    COLORREF PageColour() const { return m_pageColour; }
    // Null when the page has no picture.
    const BackgroundPicture* Picture() const { return m_picture.get(); }
    IDrawPen* CurrentPen() const { return m_pen.Get(); }
    const std::vector<HandwriteStroke>& PendingSegments() const { return m_pending; }
    const std::vector<RefPtr<IDrawElem>>& Elements() const { return m_elements; }
    int ViewX() const { return m_viewX; }
    int ViewY() const { return m_viewY; }
    int ViewZoom() const { return m_viewZoom; }
    int PointerX() const { return m_pointerX; }
    int PointerY() const { return m_pointerY; }

private:
    using Handler = void (CBoardEventPlayer::*)(TaggedStream&);

    bool Unpack(const std::uint8_t* payload, std::size_t sizeBytes);
    SampleEnd PlayEvents();

    void OnStrokeSegment(TaggedStream& stream);
    void OnElementAdded(TaggedStream& stream);
    void OnElementsRemoved(TaggedStream& stream);
    void OnViewChange(TaggedStream& stream);
    void OnPointer(TaggedStream& stream);
    void OnPageReset(TaggedStream& stream);
    void ReadPicture(TaggedStream& stream);
    void AddElement(RefPtr<IDrawElem> element);
    void ClearPage();

    IReplaySurface& m_surface;
    std::unordered_map<int, Handler> m_handlers;
    std::istringstream m_events;
    TaggedStream m_stream;

    bool m_preroll = false;
    bool m_boardMode = true;
    COLORREF m_pageColour = 0xFFFFFF;
    std::unique_ptr<BackgroundPicture> m_picture;
    RefPtr<IDrawPen> m_pen;
    std::vector<HandwriteStroke> m_pending;
    std::vector<RefPtr<IDrawElem>> m_elements;
    // Beside m_elements, the id of each element, and how many on the page
    // carry each id: a remove finds its elements without asking every one,
    // and one naming none of them costs only its own ids.
    std::vector<std::uint32_t> m_elementIds;
    std::unordered_map<std::uint32_t, std::size_t> m_idCounts;
    int m_viewX = 0;
    int m_viewY = 0;
    int m_viewZoom = 1;
    int m_pointerX = 0;
    int m_pointerY = 0;
};

}  // namespace morvu
