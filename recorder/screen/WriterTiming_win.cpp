/*
 * Provides the writer's clock and sleep from Windows, with two separate millisecond counters that
 * can differ in value and resolution, so times from one must not be compared with the other.
 */
#include <windows.h>
#include <mmsystem.h>

#include "recorder/screen/WriterTiming.h"

namespace morvu {
namespace {

class SystemTiming final : public IWriterTiming {
public:
    std::uint32_t TickCountMs() override { return GetTickCount(); }
    std::uint32_t TimerMs() override { return timeGetTime(); }
    void SleepMs(std::uint32_t durationMs) override { Sleep(durationMs); }
};

}  // namespace

IWriterTiming& SystemWriterTiming()
{
    static SystemTiming timing;
    return timing;
}

}  // namespace morvu
