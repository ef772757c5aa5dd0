/*
 * Provides the writer's clock and sleep from the C++ standard library, with both millisecond
 * counters read from the same steady clock.
 */
#include <chrono>
#include <thread>

#include "recorder/screen/WriterTiming.h"

namespace morvu {
namespace {

std::uint32_t SteadyMs()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // Keeping the low 32 bits makes the count wrap after about 49.7 days; unsigned subtraction
    // still gives the right interval across one wrap.
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

class SystemTiming final : public IWriterTiming {
public:
    std::uint32_t TickCountMs() override { return SteadyMs(); }
    std::uint32_t TimerMs() override { return SteadyMs(); }
    void SleepMs(std::uint32_t durationMs) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(durationMs));
    }
};

}  // namespace

IWriterTiming& SystemWriterTiming()
{
    static SystemTiming timing;
    return timing;
}

}  // namespace morvu
