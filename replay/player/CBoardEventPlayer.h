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
#include "replay/player/ElementGrid.h"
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
    // The page's elements in drawing order.
    const std::vector<RefPtr<IDrawElem>>& Elements() const;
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
    void TakeOut(std::size_t slot, RECT& area);
    void PackSlots();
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
    // The page in drawing order, one slot per element added; a removed
    // element leaves its slot empty until the slots are packed, which
    // happens once as many are empty as full, so a remove costs only the
    // elements it names and those near them, never a pass over the page.
    std::vector<RefPtr<IDrawElem>> m_slots;
    std::vector<RECT> m_slotBounds;
    std::size_t m_liveElements = 0;
    // The slots of each id on the page (ids may repeat), and where each slot
    // lies.
    std::unordered_map<std::uint32_t, std::vector<std::size_t>> m_idSlots;
    ElementGrid m_grid;
    // Elements() packed from the slots when asked after a change.
    mutable std::vector<RefPtr<IDrawElem>> m_elements;
    mutable bool m_elementsCurrent = true;
    int m_viewX = 0;
    int m_viewY = 0;
    int m_viewZoom = 1;
    int m_pointerX = 0;
    int m_pointerY = 0;
};

}  // namespace morvu
