// Log statements: stamping, the stream operators and Printf.
#include "LogTestSupport.h"

#include "log/LogEventPool.h"
#include "log/LogPlatform.h"
#include "log/Logger.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <ctime>
#include <set>
#include <stdexcept>
#include <string>

using logtest::EventLog;

namespace {

// The logger's record is shared by name and outlasts a test, while the event list is new for each
// one. SetUp therefore has to put the logger into a known state before it attaches an appender
// that writes to this list.
class LogStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_logger = Logger::GetLogger("stream");
        // Level and appenders stay on the record; without the reset, a test that raises the level
        // to WARNING would silence the ones after it.
        m_logger.RemoveAllAppenders();
        m_logger.SetLevel(LogLevels::ALL);
        m_logger.AddAppender(m_log.MakeAppender("a"));
    }
    // The appender holds references to the list and mutex in m_log, so it must leave the logger
    // before the fixture is destroyed.
    void TearDown() override { m_logger.RemoveAllAppenders(); }
    // The placeholder tells "no event arrived" from an event with an empty message.
    std::string LastMessage() { return m_log.events.empty() ? "<none>" : m_log.events.back().message; }

    Logger m_logger;
    EventLog m_log;
};

TEST_F(LogStreamTest, StatementStampsItsEvent)
{
    std::int64_t before = 0;
    std::int32_t ms = 0;
    LogPlatform::ReadClock(before, ms);
    // Each statement is a temporary that ends at the semicolon, and that is when its event reaches
    // the appender. All three are therefore in the list before the size is checked.
    m_logger.Info() << "one";
    m_logger.Warning() << "two";
    m_logger.Severe() << "three";
    ASSERT_EQ(m_log.events.size(), 3u);
    const logtest::SeenEvent& first = m_log.events[0];
    EXPECT_EQ(first.level, LogLevels::INFO);
    EXPECT_EQ(m_log.events[1].level, LogLevels::WARNING);
    EXPECT_EQ(m_log.events[2].level, LogLevels::SEVERE);
    EXPECT_EQ(first.loggerName, "stream");
    EXPECT_EQ(first.thread, LogPlatform::CurrentThreadId());
    EXPECT_GT(first.sequence, 0);
    // The numbers are consecutive only because nothing else logs between these statements.
    EXPECT_EQ(m_log.events[1].sequence, first.sequence + 1);
    EXPECT_EQ(m_log.events[2].sequence, first.sequence + 2);
}

TEST_F(LogStreamTest, EventsCarryTheClock)
{
    LogEvent event;
    std::int64_t before = 0;
    std::int64_t after = 0;
    std::int32_t ms = 0;
    LogPlatform::ReadClock(before, ms);
    event.Stamp(m_logger, LogLevels::INFO);
    LogPlatform::ReadClock(after, ms);
    // The second may turn over between the readings, so the event is only required to lie between
    // them, both ends included. The milliseconds of the two readings are not used.
    EXPECT_GE(event.seconds, before);
    EXPECT_LE(event.seconds, after);
    EXPECT_GE(event.milliseconds, 0);
    EXPECT_LE(event.milliseconds, 999);
    // Ties the clock to the epoch of time(); the tolerance allows for a second turning over
    // between the two calls.
    EXPECT_NEAR(static_cast<double>(event.seconds), static_cast<double>(std::time(nullptr)), 2.0);
}

TEST_F(LogStreamTest, StampEmptiesTheMessageButKeepsItsCapacity)
{
    LogEvent event;
    EXPECT_GE(event.message.capacity(), LogEvent::kMessageReserveBytes);
    event.message.assign(3000, 'x');
    // Read after the assignment, which may have enlarged the buffer. Stamping must keep that
    // buffer, so a reused event can take a text of the same length without allocating again.
    const std::size_t capacity = event.message.capacity();
    event.Stamp(m_logger, LogLevels::INFO);
    EXPECT_TRUE(event.message.empty());
    EXPECT_EQ(event.message.capacity(), capacity);
}

TEST_F(LogStreamTest, StreamOperatorsAppendText)
{
    // A typed pointer, so that the overload for C strings is chosen; a bare nullptr would not
    // select it by type.
    const char* null = nullptr;
    struct Case {
        std::function<void(LogStream&)> write;
        std::string text;
    };
    // Covers the ends of each integer type, since the smallest negative value has no positive
    // counterpart in its own type. An 8-bit value is written as a number: 65 gives "65", not the
    // letter A.
    const Case cases[] = {
        {[&](LogStream& s) { s << null; }, "(null)"},
        {[](LogStream& s) { s << ""; }, ""},
        {[](LogStream& s) { s << "abc"; }, "abc"},
        {[](LogStream& s) { s << 0; }, "0"},
        {[](LogStream& s) { s << INT_MIN; }, "-2147483648"},
        {[](LogStream& s) { s << INT_MAX; }, "2147483647"},
        {[](LogStream& s) { s << std::uint32_t{4294967295u}; }, "4294967295"},
        {[](LogStream& s) { s << std::uint16_t{65535}; }, "65535"},
        {[](LogStream& s) { s << std::uint8_t{65}; }, "65"},
        {[](LogStream& s) { s << static_cast<long>(-12); }, "-12"},
        {[](LogStream& s) { s << static_cast<unsigned long>(4000000000u); }, "4000000000"},
        {[](LogStream& s) { s << LLONG_MIN; }, "-9223372036854775808"},
        {[](LogStream& s) { s << ULLONG_MAX; }, "18446744073709551615"},
        {[](LogStream& s) { s << std::size_t{42}; }, "42"},
        {[](LogStream& s) { s << "a=" << 1 << ", b=" << -2 << "."; }, "a=1, b=-2."},
    };
    for (const Case& c : cases) {
        {
            // The inner scope ends the statement, which delivers its event before LastMessage
            // looks for it.
            LogStream statement(m_logger, LogLevels::INFO);
            c.write(statement);
        }
        EXPECT_EQ(LastMessage(), c.text);
    }
}

TEST_F(LogStreamTest, PrintfFormatsThroughTheRunTime)
{
    m_logger.Info().Printf("%s|%d|%5.2f|%x|%zu|%lld|%c", "str", -3, 2.5, 255u, std::size_t{7}, -9LL, 'q');
    EXPECT_EQ(LastMessage(), "str|-3| 2.50|ff|7|-9|q");
    m_logger.Info() << "pre " << 1 << " ";
    // Printf appends to what the statement already holds.
    {
        LogStream statement(m_logger, LogLevels::INFO);
        statement << "n=";
        // Printf returns the stream, so calls can be chained within one statement and their texts
        // join up.
        statement.Printf("%d", 5).Printf("%s", "!");
    }
    EXPECT_EQ(LastMessage(), "n=5!");
}

TEST_F(LogStreamTest, PrintfAtTheBufferEdges)
{
    const std::size_t first = LogStream::kFirstPrintfBytes;
    const std::size_t max = LogStream::kMaxPrintfBytes;
    struct Case {
        std::size_t textBytes;
        std::size_t appendedBytes;
    };
    // A buffer also holds the terminating zero, so one of max bytes takes max - 1 characters. A
    // text of exactly kFirstPrintfBytes characters already needs one byte more than the first
    // buffer has.
    const Case cases[] = {
        {0, 0},
        {first - 1, first - 1},
        {first, first},  // fills the first buffer exactly: retried larger
        {first + 1, first + 1},
        {5000, 5000},
        {max - 1, max - 1},  // the largest text that fits
        {max, max - 1},      // longer ones are cut
        {3 * max, max - 1},
    };
    for (const Case& c : cases) {
        const std::string text(c.textBytes, 'y');
        m_logger.Info().Printf("%s", text.c_str());
        EXPECT_EQ(LastMessage(), text.substr(0, c.appendedBytes)) << c.textBytes << " bytes";
    }
}

TEST_F(LogStreamTest, PrintfStopsWhenTheFormatKeepsFailing)
{
    // No wide character converts in the "C" locale beyond ASCII: the run time
    // reports a failure that no buffer size mends.
    const wchar_t text[] = {L'a', static_cast<wchar_t>(0x20AC), L'b', 0};
    // A retry loop that only enlarges its buffer would never end here, so the call runs under a
    // time limit. The lambda may capture locals by reference because RunWithin joins the thread
    // before it returns, or ends the process.
    logtest::RunWithin(std::chrono::seconds(20), "Printf with a failing format",
                       [&] { m_logger.Info().Printf("x%lsy", text); });
    // The statement still delivers its event although the conversion failed.
    ASSERT_EQ(m_log.events.size(), 1u);
    EXPECT_LT(LastMessage().size(), LogStream::kMaxPrintfBytes);
}

TEST_F(LogStreamTest, StatementBelowTheLevelIsDroppedAtItsEnd)
{
    // The threshold sits on the logger. Both statements accept their text in the same way, but
    // only the one at or above WARNING reaches the appender.
    m_logger.SetLevel(LogLevels::WARNING);
    m_logger.Info() << "dropped";
    m_logger.Warning() << "kept";
    EXPECT_EQ(m_log.Messages(), std::vector<std::string>{"kept"});
}

// Delivery happens in the destructor of the statement, where an escaping exception would end the
// program. This appender forces that case.
class ThrowingAppender : public LogAppender {
public:
    void Append(const LogEvent&) override { throw std::runtime_error("appender failed"); }
    void Flush() override {}
    void Close() override {}
};

TEST_F(LogStreamTest, FailingAppenderDoesNotEscapeTheStatement)
{
    m_logger.AddAppender(new ThrowingAppender());
    const std::size_t freeBefore = LogEventPool::Instance().FreeCount();
    EXPECT_NO_THROW(m_logger.Severe() << "x");
    // The event has to return to the pool even when an appender throws, or each failure would cost
    // the pool one event.
    EXPECT_EQ(LogEventPool::Instance().FreeCount(), freeBefore);
    EXPECT_EQ(m_log.Messages(), std::vector<std::string>{"x"});
}

}  // namespace
