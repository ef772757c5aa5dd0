#pragma once
// Reads the event bytes of a board-event sample back into events, through
// the board's own readers (pens, strokes, elements and pictures come back as
// the board's objects). For tests and tools; the replay canvas interprets
// events as it reads them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "board/common/Geometry.h"
#include "board/elements/IDrawElem.h"
#include "board/pens/HandwriteStroke.h"
#include "board/pens/IDrawPen.h"
#include "log/RefCounted.h"
#include "recorder/events/BoardEventFormat.h"

namespace morvu {

struct BoardEvent {
    boardevents::EventCode code = boardevents::kPointer;
    // Stroke segment:
    RefPtr<IDrawPen> pen;  // none when the segment continues a stroke
    HandwriteStroke segment;
    RECT changed{};
    // Element added:
    RefPtr<IDrawElem> element;
    // Elements removed:
    std::vector<std::uint32_t> ids;
    // View change (x, y, zoom) and pointer (x, y, shown):
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t zoom = 0;
    bool shown = false;
    // Page reset:
    bool isBoard = false;
    std::uint32_t colour = 0;
    bool pictureFollows = false;
    std::size_t pictureStoredBytes = 0;  // the picture's compressed data
    std::size_t payloadBytes = 0;        // the event's bytes after its code

    // One line: the code's name and its fields.
    std::string Describe() const;
};

// Decodes every event in `events`. Throws InternalErrException (11000) with
// the reason for an unknown code or a value the board's readers refuse.
// User-interface thread (the board's registries are).
std::vector<BoardEvent> DecodeBoardEvents(const std::uint8_t* events, std::size_t sizeBytes);

}  // namespace morvu
