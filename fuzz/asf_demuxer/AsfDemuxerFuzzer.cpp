// Recordings are outside bytes: any file must read to its end or stop with
// an AsfError, never crash or hold more than the demuxer's limits. Seeking
// parses packets on its own path, so every input is also sought in.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/wmf/asf/AsfDemuxer.h"
#include "platform/wmf/asf/AsfError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tamo::wmf::asf;
    try {
        AsfMemoryInput input(std::span<const uint8_t>(data, size));
        AsfDemuxer demuxer(input);
        AsfMediaObject object;
        int64_t lastMs = 0;
        while (demuxer.Next(object))
            lastMs = object.presentationMs;
        for (const auto& stream : demuxer.Info().streams) {
            demuxer.SeekToCleanPoint(stream.number, lastMs / 2);
            demuxer.Next(object);
        }
    } catch (const AsfError&) {
    }
    return 0;
}
