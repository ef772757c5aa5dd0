// Feeds the renderer filter's dispatch arbitrary samples: the sequence
// check, the restart header checks, the data stream and a real update reader
// drawing into a display in memory, as in replay. The input is a run of
// samples, each a u16 little-endian length (its top bit: a preroll sample)
// and that many bytes. Nothing may crash, and every failure stays on the
// reader's thread.
//
// The seeds are lessons the writer's way: restart chunks with real ZRLE and
// CopyRect updates, board events and keep-alives. To keep the runs quick the
// target lets the reader take each chunk before it pushes the next (the
// filter's streaming thread would sleep for room instead) and ends a reader
// only once it has left its closed stream (the dispatcher's stop would poll).
// Restart chunks of screens above kMaxFuzzedPixels are passed over: the
// reader's frame for them would cost more time than all else, and the size
// checks they would reach are a few comparisons.
#include <cstddef>
#include <cstdint>
#include <thread>

#include "filters/skylet/ScreenSampleDispatcher.h"
#include "recorder/screen/ScreenStreamFormat.h"
#include "remote/display/MemoryFrameDisplay.h"
#include "remote/rfb/CAvRenderer.h"

namespace {

using namespace morvu;

constexpr std::uint32_t kMaxFuzzedPixels = 256 * 256;

bool IsLargeRestart(const std::uint8_t* sample, std::size_t length)
{
    if (length < screenstream::kHeaderWordBytes + screenstream::kRestartHeaderBytes ||
        screenstream::GetU16(sample) != screenstream::kChunkKind)
        return false;
    const RfbSessionInfo info = screenstream::DecodeRestartHeader(sample + screenstream::kHeaderWordBytes);
    return std::uint32_t{info.width} * info.height > kMaxFuzzedPixels;
}

bool ReaderRuns(ScreenSampleDispatcher& dispatcher)
{
    const CAvRenderer* reader = dispatcher.Session().GetRenderer();
    return dispatcher.IsStarted() && reader && reader->IsRunning();
}

void WaitForRoom(ScreenSampleDispatcher& dispatcher)
{
    while (ReaderRuns(dispatcher) && !dispatcher.Stream().HasRoom())
        std::this_thread::yield();
}

void StopReader(ScreenSampleDispatcher& dispatcher)
{
    if (dispatcher.IsStarted()) {
        dispatcher.Stream().Close();
        while (ReaderRuns(dispatcher))
            std::this_thread::yield();
    }
    dispatcher.Stop();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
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
        WaitForRoom(dispatcher);
        if (!IsLargeRestart(data + at, take))
            dispatcher.Dispatch(data + at, take, (word & 0x8000) != 0);
        at += take;
        if (samples % 64 == 0)
            StopReader(dispatcher);
    }
    StopReader(dispatcher);
    return 0;
}
