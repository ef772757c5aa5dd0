/*
 * Turns unpacked event bytes back into a list of events: it reads one code, then the fields that
 * code calls for, until the bytes run out. Events carry no length of their own, so each read has
 * to take exactly what CBoardEventStream wrote, in the same order, or the next event starts at the
 * wrong place. One input stream carries the position through the helpers. Describe turns a decoded
 * event into text from the fields its code uses.
 */
#include "recorder/events/BoardEventDecoder.h"

#include <cstdio>
#include <exception>
#include <sstream>

#include "board/elements/ElementFactory.h"
#include "board/model/BackgroundPicture.h"
#include "board/pens/DrawPenRegistry.h"
#include "board/stream/CApException.h"
#include "remote/rfb/CAvException.h"

namespace morvu {

using namespace boardevents;

namespace {

// Event counts are bounded by the bytes that carry them: a count of ids
// takes six bytes each.
constexpr std::size_t kIdBytes = 6;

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

void ReadEvent(TaggedStream& stream, std::size_t bytesLeft, BoardEvent& event)
{
    // Only the fields belonging to the code are filled; the others keep their defaults from
    // BoardEvent.
    switch (event.code) {
        case kStrokeSegment:
            if (ReadChar(stream) != 0)
                event.pen = ReadDrawPen(stream);
            ReadTaggedStroke(stream, event.segment);
            {
                // One read after the other: argument order is unspecified.
                const std::int32_t left = ReadInt(stream);
                const std::int32_t top = ReadInt(stream);
                const std::int32_t right = ReadInt(stream);
                const std::int32_t bottom = ReadInt(stream);
                event.changed = board::MakeRect(left, top, right, bottom);
            }
            return;
        case kElementAdded:
            event.element = ElementFactory::Instance().ReadElement(stream);
            return;
        case kElementsRemoved: {
            std::uint32_t count = 0;
            ReadTaggedUInt(stream, count);
            // Tested before the resize, so a corrupt count cannot demand a huge allocation: with
            // 60 bytes left, 10 ids pass and 11 throw. The bytes left still include the count
            // itself, so this is an upper bound, not an exact match.
            if (count > bytesLeft / kIdBytes)
                throw InternalErrException("Elements-removed event counts more ids than it holds");
            event.ids.resize(count);
            for (std::uint32_t& id : event.ids)
                ReadTaggedUInt(stream, id);
            return;
        }
        case kViewChange:
            event.x = ReadInt(stream);
            event.y = ReadInt(stream);
            event.zoom = ReadInt(stream);
            return;
        case kPointer: {
            std::uint8_t shown = 0;
            ReadTaggedByte(stream, shown);
            event.shown = shown != 0;
            event.x = ReadInt(stream);
            event.y = ReadInt(stream);
            return;
        }
        case kPageReset:
            // Only the reset's own fields are read here. The view change and the elements written
            // behind a reset carry their own codes and come back as separate events.
            event.isBoard = ReadChar(stream) != 0;
            if (event.isBoard)
                ReadTaggedUInt(stream, event.colour);
            event.pictureFollows = ReadChar(stream) != 0;
            if (event.pictureFollows) {
                // The picture has to be read in full to move the stream past it, though only its
                // compressed size is kept.
                BackgroundPicture picture;
                ReadTaggedPicture(stream, picture);
                event.pictureStoredBytes = picture.CompressedData().size();
            }
            return;
    }
    // DecodeBoardEvents refuses unknown codes first, so this is reached only when IsKnownCode
    // accepts a code the switch does not handle; extend the two together.
    throw InternalErrException("Unknown board event " + std::to_string(static_cast<int>(event.code)));
}

bool IsKnownCode(int code)
{
    switch (code) {
        case kStrokeSegment:
        case kElementAdded:
        case kElementsRemoved:
        case kViewChange:
        case kPointer:
        case kPageReset:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::vector<BoardEvent> DecodeBoardEvents(const std::uint8_t* events, std::size_t sizeBytes)
{
    std::vector<BoardEvent> decoded;
    // Returns before the pointer is used, so it may be null when the size is 0.
    if (sizeBytes == 0)
        return decoded;
    std::istringstream in(std::string(reinterpret_cast<const char*>(events), sizeBytes));
    TaggedStream stream = TaggedStream::Reader(in);
    try {
        // Peeking finds the end before a code is read, so bytes that stop right after an event end
        // the loop instead of failing a read.
        while (in.peek() != std::char_traits<char>::eof()) {
            // A plain char may be signed; the cast makes a byte of 0xC8 report as 200, not -56.
            const int code = static_cast<unsigned char>(ReadChar(stream));
            if (!IsKnownCode(code))
                throw InternalErrException("Unknown board event " + std::to_string(code));
            BoardEvent event;
            event.code = static_cast<EventCode>(code);
            // The position just behind the code, from which both the id bound and payloadBytes are
            // measured.
            const std::streamoff at = in.tellg();
            ReadEvent(stream, sizeBytes - static_cast<std::size_t>(at), event);
            // Through the buffer: tellg fails once a read has met the end.
            const std::streamoff end = in.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in);
            event.payloadBytes = static_cast<std::size_t>(end - at);
            decoded.push_back(std::move(event));
        }
    } catch (const CAvException&) {
        // Passes unchanged, without the prefix the handlers below add.
        throw;
    } catch (const CApException& e) {
        throw InternalErrException("Malformed board event: " + e.message);
    } catch (const std::exception& e) {
        throw InternalErrException(std::string("Malformed board event: ") + e.what());
    }
    return decoded;
}

std::string BoardEvent::Describe() const
{
    char text[160];
    switch (code) {
        case kStrokeSegment:
            std::snprintf(text, sizeof text, "stroke pen=%s from=(%d,%d) to=(%d,%d) rect=(%d,%d,%d,%d)",
                          pen ? pen->GetName() : "-", segment.from.x, segment.from.y, segment.to.x,
                          segment.to.y, static_cast<int>(changed.left), static_cast<int>(changed.top),
                          static_cast<int>(changed.right), static_cast<int>(changed.bottom));
            return text;
        case kElementAdded:
            std::snprintf(text, sizeof text, "element-added kind=%s id=%08x", element->GetName(),
                          static_cast<unsigned>(element->GetId()));
            return text;
        case kElementsRemoved: {
            // The list can outgrow the fixed buffer, so each id is formatted alone, nine
            // characters with its space, and appended to a string.
            std::string line = "elements-removed count=" + std::to_string(ids.size());
            for (const std::uint32_t id : ids) {
                std::snprintf(text, sizeof text, " %08x", static_cast<unsigned>(id));
                line += text;
            }
            return line;
        }
        case kViewChange:
            std::snprintf(text, sizeof text, "view x=%d y=%d zoom=%d", x, y, zoom);
            return text;
        case kPointer:
            std::snprintf(text, sizeof text, "pointer shown=%d x=%d y=%d", shown ? 1 : 0, x, y);
            return text;
        case kPageReset:
            if (isBoard) {
                // The temporary string lives until the call ends, so its c_str() stays valid. The
                // colour comes from a COLORREF with red in the low byte, so pure red prints as
                // 0000ff.
                std::snprintf(text, sizeof text, "page-reset board colour=%06x picture=%s", colour,
                              pictureFollows ? std::to_string(pictureStoredBytes).c_str() : "none");
            } else {
                std::snprintf(text, sizeof text, "page-reset window picture=%s",
                              pictureFollows ? std::to_string(pictureStoredBytes).c_str() : "none");
            }
            return text;
    }
    return "unknown";
}

}  // namespace morvu
