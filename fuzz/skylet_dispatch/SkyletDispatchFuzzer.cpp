// Feeds the renderer filter's dispatch arbitrary samples: the sequence
// check, the restart header checks, the data stream and a real update reader
// drawing into a display in memory, as in replay. The input is a run of
// samples, each a u16 little-endian length (its top bit: a preroll sample)
// and that many bytes. Nothing may crash, and every failure stays on the
// reader's thread.
#include <cstddef>
#include <cstdint>

#include "filters/skylet/ScreenSampleDispatcher.h"
#include "remote/display/MemoryFrameDisplay.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace morvu;
    MemoryFrameDisplay display;  // outlives the reader
    ScreenSampleDispatcher dispatcher;
    dispatcher.SetDisplay(&display);
    std::size_t at = 0;
    int samples = 0;
    while (size - at >= 2 && samples++ < 256) {
        const std::size_t word = data[at] | data[at + 1] << 8;
        at += 2;
        const std::size_t length = word & 0x7FFF;
        const std::size_t take = length < size - at ? length : size - at;
        dispatcher.Dispatch(data + at, take, (word & 0x8000) != 0);
        at += take;
        if (samples % 64 == 0)
            dispatcher.Stop();
    }
    return 0;
}
