/*
 * Serializes the element into memory and digests those bytes, so whatever `writeBody` writes
 * decides the id.
 */
#include "board/stream/ElementIdDigest.h"

#include <zlib.h>

#include <sstream>
#include <string>

uint32_t ComputeElementId(const std::function<void(TaggedStream&)>& writeBody, uint32_t tickCountMs)
{
    std::ostringstream bytes;
    TaggedStream stream = TaggedStream::Writer(bytes);
    WriteTag(stream, StreamTag::Element);
    writeBody(stream);
    const std::string body = bytes.str();

    uLong digest = adler32_z(0, reinterpret_cast<const Bytef*>(body.data()), body.size());
    // Shifting puts the lowest byte first whatever the machine's byte order: 0x01020304 gives 04
    // 03 02 01.
    const Bytef tick[4] = {static_cast<Bytef>(tickCountMs), static_cast<Bytef>(tickCountMs >> 8),
                           static_cast<Bytef>(tickCountMs >> 16), static_cast<Bytef>(tickCountMs >> 24)};
    digest = adler32(digest, tick, sizeof tick);
    return static_cast<uint32_t>(digest);
}
