// Run by DebugOutputTest under a debugger: logs the way the ASF reader filter
// does (debug-output appender on its logger, level WARNING) and exits.
#include "log/DebugOutputAppender.h"
#include "log/LogEvent.h"
#include "log/Logger.h"

#include <cstdint>

namespace {

// 2009-03-05 07:08:09 in the zone JST-9 that the test sets.
constexpr std::int64_t kSampleSeconds = 1236204489;

LogEvent SampleEvent(LogLevel level, std::uint32_t thread, const char* message)
{
    LogEvent event;
    event.level = level;
    event.thread = thread;
    event.seconds = kSampleSeconds;
    event.milliseconds = 45;
    event.message = message;
    return event;
}

}  // namespace

int main()
{
    const Logger logger = Logger::GetLogger("Morvu.streamreader");
    const RefPtr<DebugOutputAppender> appender(new DebugOutputAppender());
    logger.AddAppender(appender);
    logger.SetLevel(LogLevels::WARNING);

    // Events with a fixed stamp, straight to the appender.
    appender->Append(SampleEvent(900, 0x1A2C, "abc"));
    appender->Append(SampleEvent(750, 0x12345, "between the scale points"));

    // Statements through the logger, stamped with this thread and the clock.
    logger.Info() << "below the logger's level";
    logger.Warning() << "warning " << 42 << " " << static_cast<std::uint8_t>(65);
    logger.Severe().Printf("severe %s %d", "printf", -7);

    appender->Close();
    logger.Severe() << "after close";
    logger.RemoveAllAppenders();
    return 0;
}
