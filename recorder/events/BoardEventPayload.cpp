/*
 * Undoes the framing CBoardEventStream::FlushEvents puts on a sample: the first byte tells whether
 * the events follow as they are or as a zlib stream. Sizes are checked before room is taken, and a
 * refused payload leaves `events` empty.
 */
#include "recorder/events/BoardEventPayload.h"

#include <zlib.h>

#include <string>

#include "recorder/events/BoardEventFormat.h"
#include "recorder/screen/ScreenStreamFormat.h"
#include "remote/rfb/CAvException.h"

namespace morvu {

using namespace boardevents;

void UnpackBoardEventPayload(const std::uint8_t* payload, std::size_t sizeBytes,
                             std::vector<std::uint8_t>& events)
{
    events.clear();
    if (sizeBytes == 0)
        return;
    if (payload[0] == kRawMarker) {
        // Not held to kMaxRawEventBytes, because FlushEvents also sends longer runs raw when
        // compression fails.
        if (sizeBytes - 1 > kMaxEventBytes)
            throw InternalErrException("Board-event sample larger than the event buffer");
        events.assign(payload + 1, payload + sizeBytes);
        return;
    }
    if (payload[0] != kCompressedMarker)
        throw InternalErrException("Board-event sample of unknown framing");
    if (sizeBytes < kCompressedHeaderBytes)
        throw InternalErrException("Compressed board-event sample cut short");
    const std::uint32_t stated = screenstream::GetU32(payload + 1);
    const std::size_t compressed = sizeBytes - kCompressedHeaderBytes;
    // Zero is tested first because stated - 1 would wrap. The division then rounds up: 1032 stated
    // bytes need one compressed byte, 1033 need two.
    if (stated == 0 || stated > kMaxEventBytes || (stated - 1) / kMaxInflateRatio >= compressed)
        throw InternalErrException("Compressed board-event sample states " + std::to_string(stated) +
                                   " bytes");
    events.resize(stated);
    uLongf produced = stated;
    const int result = uncompress(events.data(), &produced, payload + kCompressedHeaderBytes,
                                  static_cast<uLong>(compressed));
    if (result != Z_OK || produced != stated) {
        events.clear();
        throw InternalErrException("Compressed board-event sample does not inflate to its stated size");
    }
}

}  // namespace morvu
