// Input: one byte choosing the reader format's format type (video, wave or
// another) and whether the offered type names the same types, two bytes
// (little-endian) splitting the rest into the reader's format block and the
// offered one.
//
// Checks: every reader format matches itself and the type the pin offers
// for it; an offered type of other types never matches; the offered type
// differs from the reader's only in a video format's rectangles.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "filters/streamreader/PinFormatMatch.h"

namespace asf = tamo::wmf::asf;
using morvu::OfferedPinFormat;
using morvu::PinFormatMatches;

namespace {

constexpr size_t kHeaderBytes = 3;
constexpr size_t kVideoRectsBytes = 32;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kHeaderBytes)
        return 0;
    asf::MediaType reader;
    reader.majorType = asf::ids::kMediaTypeVideo;
    reader.subType = asf::ids::kSubtypeYuy2;
    switch (data[0] % 3) {
        case 0:
            reader.formatType = asf::ids::kFormatVideoInfo;
            break;
        case 1:
            reader.formatType = asf::ids::kFormatWaveFormatEx;
            break;
        default:
            break;
    }
    const bool sameTypes = (data[0] & 0x80) == 0;
    const size_t rest = size - kHeaderBytes;
    const size_t split = static_cast<size_t>(data[1] | data[2] << 8) % (rest + 1);
    reader.format.assign(data + kHeaderBytes, data + kHeaderBytes + split);
    asf::MediaType offered = reader;
    if (!sameTypes)
        offered.subType = asf::ids::kSubtypeMjpg;
    offered.format.assign(data + kHeaderBytes + split, data + size);

    const bool matches = PinFormatMatches(offered, reader);
    if (!sameTypes && matches)
        std::abort();
    if (!PinFormatMatches(reader, reader))
        std::abort();
    const asf::MediaType shown = OfferedPinFormat(reader);
    if (!PinFormatMatches(shown, reader) || shown.format.size() != reader.format.size())
        std::abort();
    const bool video =
        reader.formatType == asf::ids::kFormatVideoInfo && reader.format.size() >= kVideoRectsBytes;
    for (size_t i = video ? kVideoRectsBytes : 0; i < reader.format.size(); ++i) {
        if (shown.format[i] != reader.format[i])
            std::abort();
    }
    return 0;
}
