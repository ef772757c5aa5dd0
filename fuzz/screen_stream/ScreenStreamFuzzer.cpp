// Feeds the screen-stream reader arbitrary samples, and every board-event
// sample it accepts to the board-event decoder. The input is a run of
// samples, each a u16 little-endian length and that many bytes. Only the
// reader's own exception may come out.
#include <cstddef>
#include <cstdint>

#include "recorder/events/BoardEventDecoder.h"
#include "recorder/screen/CScreenStreamReader.h"
#include "remote/rfb/CAvException.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace morvu;
    CScreenStreamReader reader;
    std::size_t at = 0;
    while (size - at >= 2) {
        const std::size_t length = data[at] | data[at + 1] << 8;
        at += 2;
        const std::size_t take = length < size - at ? length : size - at;
        try {
            const ScreenSample sample = reader.Read(data + at, take);
            if (sample.kind == screenstream::SampleKind::BoardEvents)
                DecodeBoardEvents(sample.bytes.data(), sample.bytes.size());
        } catch (const CAvException&) {
        }
        at += take;
    }
    return 0;
}
