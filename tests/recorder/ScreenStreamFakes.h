#pragma once
// Stand-ins for the screen-stream writer's surroundings: a sink that keeps
// every sample, a clock and a timing whose time moves only when told to.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "recorder/screen/IEncRefClock.h"
#include "recorder/screen/IScreenSampleSink.h"
#include "recorder/screen/WriterTiming.h"

namespace morvu::testing {

struct RecordedSample {
    std::vector<std::uint8_t> bytes;
    std::uint64_t time100ns = 0;
    std::uint64_t duration100ns = 0;
    SampleFlags flags = SampleFlags::None;
    bool throughInput = false;
};

class MemorySink final : public IScreenSampleSink {
public:
    SinkResult WriteStreamSample(const std::uint8_t* data, std::size_t sizeBytes, std::uint64_t time100ns,
                                 std::uint64_t duration100ns, SampleFlags flags) override
    {
        return Keep({{data, data + sizeBytes}, time100ns, duration100ns, flags, false});
    }
    SinkResult WriteInputSample(const std::uint8_t* data, std::size_t sizeBytes,
                                std::uint64_t time100ns) override
    {
        return Keep({{data, data + sizeBytes}, time100ns, 0, SampleFlags::None, true});
    }

    std::vector<RecordedSample> samples;
    // The next this many samples fail with this status.
    int failNext = 0;
    SinkStatus failure = SinkStatus::WriteFailed;

private:
    SinkResult Keep(RecordedSample sample)
    {
        std::lock_guard hold(m_lock);
        if (failNext > 0) {
            --failNext;
            return {failure, static_cast<std::int32_t>(0x8007000E)};
        }
        samples.push_back(std::move(sample));
        return {};
    }
    std::mutex m_lock;
};

class ManualClock final : public IEncRefClock {
public:
    std::uint32_t Now() const override { return nowMs.load(); }
    std::atomic<std::uint32_t> nowMs{0};
};

// Tick count and timer move with Advance; a sleep advances both (and the
// clock given, if any) and runs the hook.
class ManualTiming final : public IWriterTiming {
public:
    std::uint32_t TickCountMs() override { return tickMs.load(); }
    std::uint32_t TimerMs() override { return timerMs.load(); }
    void SleepMs(std::uint32_t durationMs) override
    {
        ++sleeps;
        if (onSleep)
            onSleep();
        Advance(durationMs);
    }
    void Advance(std::uint32_t ms)
    {
        tickMs += ms;
        timerMs += ms;
        if (clock)
            clock->nowMs += ms;
    }

    std::atomic<std::uint32_t> tickMs{100000};
    std::atomic<std::uint32_t> timerMs{5000};
    ManualClock* clock = nullptr;
    int sleeps = 0;
    std::function<void()> onSleep;
};

}  // namespace morvu::testing
