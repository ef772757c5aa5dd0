// The line layout of the debug output, and the level names it uses.
#include "LogTestSupport.h"

#include "log/DebugOutputAppender.h"
#include "log/LogLevelName.h"
#include "log/LogLineFormatter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Fixes date, time and milliseconds, so the expected lines differ only in thread, level and
// message. The seconds read as 07:08:09 only in the zone that the fixture sets.
LogEvent SampleEvent(LogLevel level, std::uint32_t thread, const char* message)
{
    LogEvent event;
    event.level = level;
    event.thread = thread;
    event.seconds = logtest::kSampleSeconds;
    event.milliseconds = 45;
    event.message = message;
    return event;
}

TEST(LogLevelName, NamesAndTheLevelsBetweenThem)
{
    struct Case {
        LogLevel level;
        const char* name;
    };
    // A name covers its own value and the gap down to the next lower named level: 301 to 400 give
    // FINER, 501 to 700 CONFIG. Everything from 0 down is ALL, and above 1000000 there is no name,
    // so the result is null.
    const Case cases[] = {
        {INT32_MIN, "ALL"}, {-1, "ALL"},      {0, "ALL"},         {1, "FINEST"},        {300, "FINEST"},
        {301, "FINER"},     {400, "FINER"},   {500, "FINE"},      {501, "CONFIG"},      {700, "CONFIG"},
        {750, "INFO"},      {800, "INFO"},    {801, "WARNING"},   {900, "WARNING"},     {1000, "SEVERE"},
        {1001, "OFF"},      {1000000, "OFF"}, {1000001, nullptr}, {INT32_MAX, nullptr},
    };
    for (const Case& c : cases) {
        const char* name = LogLevelName(c.level);
        if (c.name) {
            EXPECT_STREQ(name, c.name) << c.level;
        } else {
            EXPECT_EQ(name, nullptr) << c.level;
        }
    }
}

class LogLineFormatterTest : public ::testing::Test {
protected:
    // The formatter prints local time, so without a fixed zone the expected hours would depend on
    // the machine.
    void SetUp() override { logtest::UseFixedTimeZone(); }
};

TEST_F(LogLineFormatterTest, LineLayout)
{
    struct Case {
        LogEvent event;
        const char* line;
    };
    // The thread field holds the low 16 bits as four hex digits: 0x12345 gives 2345. A level
    // without a name is printed as its number, and an empty message still leaves the space after
    // the level.
    const Case cases[] = {
        {SampleEvent(900, 0x1A2C, "abc"), "2009/03/05 07:08:09 045 [1A2C] WARNING abc"},
        {SampleEvent(900, 0x12345, "abc"), "2009/03/05 07:08:09 045 [2345] WARNING abc"},
        {SampleEvent(750, 0x7, ""), "2009/03/05 07:08:09 045 [0007] INFO "},
        {SampleEvent(-3, 0xFFFFFFFF, "m"), "2009/03/05 07:08:09 045 [FFFF] ALL m"},
        {SampleEvent(1000001, 0, "m"), "2009/03/05 07:08:09 045 [0000] 1000001 m"},
    };
    LogLineFormatter formatter;
    for (const Case& c : cases) {
        // Text already in the string has to survive, since Format appends to it.
        std::string text = "kept:";
        formatter.Format(c.event, text);
        EXPECT_EQ(text, std::string("kept:") + c.line);
    }
}

TEST_F(LogLineFormatterTest, FieldsArePaddedAndTheClockIsLocal)
{
    LogEvent event = SampleEvent(800, 0xA, "x");
    // 978307200 is that midnight in UTC; the zone is nine hours ahead, so its midnight comes 32400
    // seconds earlier.
    event.seconds = 978307200 - 9 * 3600;  // 2001-01-01 00:00:00 in the zone
    event.milliseconds = 999;
    std::string text;
    LogLineFormatter().Format(event, text);
    EXPECT_EQ(text, "2001/01/01 00:00:00 999 [000A] INFO x");
    // The head is everything before the level name: date, time, milliseconds, bracketed thread and
    // their spaces, 31 characters here.
    EXPECT_EQ(text.find("INFO"), LogLineFormatter::kHeadChars);
}

// The native build writes debugger output to stderr; the Windows one is read
// as a debugger sees it by DebugOutputTest.
#ifndef _WIN32
TEST_F(LogLineFormatterTest, DebugOutputAppenderWritesOneLinePerEvent)
{
    RefPtr<DebugOutputAppender> appender(new DebugOutputAppender());
    const std::string longMessage(6000, 'L');  // past the reserved line: not cut
    ::testing::internal::CaptureStderr();
    appender->Append(SampleEvent(900, 0x1A2C, "abc"));
    appender->Append(SampleEvent(LogLevels::OFF, 0x1A2C, "off passes a level-0 appender"));
    appender->Append(SampleEvent(1000, 0x1A2C, longMessage.c_str()));
    appender->Close();
    // An event of the same level was written before Close, so its absence from the expected text
    // is the effect of Close.
    appender->Append(SampleEvent(LogLevels::OFF, 0x1A2C, "after close"));
    appender->Flush();
    const std::string output = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(output,
              "2009/03/05 07:08:09 045 [1A2C] WARNING abc\n"
              "2009/03/05 07:08:09 045 [1A2C] OFF off passes a level-0 appender\n"
              "2009/03/05 07:08:09 045 [1A2C] SEVERE " +
                  longMessage + "\n");
}
#endif

}  // namespace
