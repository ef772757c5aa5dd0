#pragma once
// Where the screen-stream writer puts its samples: on Windows the recording's
// Windows Media writer (WmScreenSampleSink), in tests and tools a memory or
// null sink. Called from the update thread, the user-interface thread and the
// keep-alive timer thread, possibly at once; a sink serialises what it must.
#include <cstddef>
#include <cstdint>

namespace morvu {

enum class SampleFlags : std::uint32_t { None = 0, CleanPoint = 1 };

enum class SinkStatus {
    Written = 1,
    AllocationFailed,  // no sample buffer: nothing was written
    WriteFailed,       // the writer refused the sample
};

struct SinkResult {
    SinkStatus status = SinkStatus::Written;
    std::int32_t error = 0;  // the writer's HRESULT when it failed

    bool Ok() const { return status == SinkStatus::Written; }
};

class IScreenSampleSink {
public:
    // One sample of the screen stream, written by stream number with its own
    // time, duration and flags (IWMWriterAdvanced::WriteStreamSample).
    virtual SinkResult WriteStreamSample(const std::uint8_t* data, std::size_t sizeBytes,
                                         std::uint64_t time100ns, std::uint64_t duration100ns,
                                         SampleFlags flags) = 0;
    // One sample through the screen stream's writer input, timed only
    // (IWMWriter::WriteSample): how keep-alives travel.
    virtual SinkResult WriteInputSample(const std::uint8_t* data, std::size_t sizeBytes,
                                        std::uint64_t time100ns) = 0;

protected:
    ~IScreenSampleSink() = default;
};

}  // namespace morvu
