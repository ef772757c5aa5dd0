// Logger::Log: the first logger's level and filter decide, then the event
// climbs the tree through every appender while additivity holds.
#include "LogTestSupport.h"

#include "log/Logger.h"
#include "log/LogEvent.h"
#include "log/LogFilter.h"

#include <gtest/gtest.h>

#include <stdexcept>

using logtest::EventLog;

namespace {

// Sets just the fields these tests depend on; the event goes straight to Logger::Log without a
// logging statement around it.
LogEvent MakeEvent(LogLevel level, const char* message)
{
    LogEvent event;
    event.level = level;
    event.message = message;
    return event;
}

// Rejects an event whose message equals the given text exactly and passes the rest, so a test can
// tell from the messages which filter was consulted.
class MessageFilter : public LogFilter {
public:
    explicit MessageFilter(std::string rejected) : m_rejected(std::move(rejected)) {}
    bool IsLoggable(const LogEvent& event) override { return event.message != m_rejected; }

private:
    std::string m_rejected;
};

// Throws without looking at level or filter, so an event that reaches it is certain to fail.
class ThrowingAppender : public LogAppender {
public:
    void Append(const LogEvent&) override { throw std::runtime_error("appender failed"); }
    void Flush() override {}
    void Close() override {}
};

// A three-level chain with one collecting appender on each logger.
struct Chain {
    // The dots in the names make the tree: top, then top.p, then top.p.c. Callers pass a distinct
    // top so that levels, filters and appenders set by one test do not affect another.
    explicit Chain(const std::string& top)
        : grand(Logger::GetLogger(top)),
          parent(Logger::GetLogger(top + ".p")),
          child(Logger::GetLogger(top + ".p.c"))
    {
        grand.AddAppender(log.MakeAppender("grand"));
        parent.AddAppender(log.MakeAppender("parent"));
        child.AddAppender(log.MakeAppender("child"));
    }
    EventLog log;
    Logger grand, parent, child;
};

TEST(LoggerLog, EventClimbsWhileAdditivityHolds)
{
    struct Case {
        bool childAdditive;
        bool parentAdditive;
        std::vector<std::string> reached;
    };
    // The flags belong to the logger the event is leaving. In the second case the child stops the
    // climb, so the parent's true has no effect.
    const Case cases[] = {
        {true, true, {"child", "parent", "grand"}},
        {false, true, {"child"}},
        {true, false, {"child", "parent"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Fresh names (climb0, climb1, climb2) keep the appenders and additivity of one case out
        // of the next.
        Chain chain("climb" + std::to_string(n++));
        chain.child.SetAdditivity(c.childAdditive);
        chain.parent.SetAdditivity(c.parentAdditive);
        chain.child.Log(MakeEvent(LogLevels::INFO, "m"));
        // Compares order as well as membership: the child's appender must come before its
        // ancestors'.
        EXPECT_EQ(chain.log.Appenders(), c.reached);
    }
}

TEST(LoggerLog, OnlyTheFirstLoggersLevelAndFilterDecide)
{
    Chain chain("first");
    // The parent is switched off and the grandparent's filter rejects "m", yet both still receive
    // the event, because it entered at the child.
    chain.parent.SetLevel(LogLevels::OFF);
    chain.grand.SetFilter(new MessageFilter("m"));
    chain.child.Log(MakeEvent(LogLevels::INFO, "m"));
    EXPECT_EQ(chain.log.Appenders(), (std::vector<std::string>{"child", "parent", "grand"}));

    chain.log.events.clear();
    // On the entry logger the same filter stops "m" before it reaches an appender. "n" passes and
    // is recorded three times, once per logger in the chain.
    chain.child.SetFilter(new MessageFilter("m"));
    chain.child.Log(MakeEvent(LogLevels::SEVERE, "m"));
    chain.child.Log(MakeEvent(LogLevels::SEVERE, "n"));
    EXPECT_EQ(chain.log.Messages(), (std::vector<std::string>{"n", "n", "n"}));
    // A null filter removes the check. The log was not cleared after "n", so three more records
    // make six.
    chain.child.SetFilter(nullptr);
    chain.child.Log(MakeEvent(LogLevels::SEVERE, "m"));
    EXPECT_EQ(chain.log.events.size(), 6u);
}

TEST(LoggerLog, LevelTestOfTheLogger)
{
    EventLog log;
    const Logger logger = Logger::GetLogger("leveltest");
    logger.AddAppender(log.MakeAppender("a"));
    struct Case {
        LogLevel loggerLevel;
        LogLevel eventLevel;
        bool passes;
    };
    // An event passes when its level is at least the logger's, so -1 fails even at ALL and OFF + 1
    // passes at SEVERE. A logger set to OFF is the exception: it blocks an event whose level is
    // equal to its own.
    const Case cases[] = {
        {LogLevels::INFO, LogLevels::INFO, true},
        {LogLevels::INFO, LogLevels::CONFIG, false},
        {LogLevels::ALL, LogLevels::ALL, true},
        {LogLevels::ALL, LogLevels::OFF, true},
        {LogLevels::ALL, -1, false},
        {LogLevels::OFF, LogLevels::OFF, false},
        {LogLevels::SEVERE, LogLevels::OFF + 1, true},
    };
    for (const Case& c : cases) {
        // The cases share one logger and one log, so earlier records must go before counting.
        log.events.clear();
        logger.SetLevel(c.loggerLevel);
        logger.Log(MakeEvent(c.eventLevel, "x"));
        EXPECT_EQ(log.events.size(), c.passes ? 1u : 0u)
            << "logger " << c.loggerLevel << ", event " << c.eventLevel;
    }
}

TEST(LoggerLog, AppendersOwnLevelAndFilter)
{
    EventLog log;
    const Logger logger = Logger::GetLogger("appenderlevel");
    // Opens the logger fully, so that differences in the result come from the appenders alone.
    logger.SetLevel(LogLevels::ALL);
    auto strict = log.MakeAppender("strict");
    strict->SetLevel(LogLevels::WARNING);
    auto filtered = log.MakeAppender("filtered");
    filtered->SetFilter(new MessageFilter("skip"));
    auto open = log.MakeAppender("open");  // level 0, no filter: passes even OFF events
    logger.AddAppender(strict);
    logger.AddAppender(filtered);
    logger.AddAppender(open);

    logger.Log(MakeEvent(LogLevels::INFO, "skip"));
    logger.Log(MakeEvent(LogLevels::OFF, "off"));
    // The first event reaches open alone: strict rejects INFO by level and filtered rejects "skip"
    // by message. The second passes all three, in the order they were added.
    EXPECT_EQ(log.Appenders(), (std::vector<std::string>{"open", "strict", "filtered", "open"}));

    log.events.clear();
    // Closing does not take the appender off the list; it stays there but records nothing more.
    open->Close();
    logger.Log(MakeEvent(LogLevels::OFF, "after close"));
    EXPECT_EQ(log.Appenders(), (std::vector<std::string>{"strict", "filtered"}));
}

TEST(LoggerLog, AppenderListKeepsItsOwnReferences)
{
    EventLog log;
    const Logger logger = Logger::GetLogger("appenderlist");
    bool firstGone = false;
    RefPtr<logtest::CollectingAppender> first = log.MakeAppender("first");
    // The flag turns true when the appender is destroyed, which makes the list's hold on it
    // visible to the test.
    first->ReportDestructionTo(&firstGone);
    const RefPtr<logtest::CollectingAppender> second = log.MakeAppender("second");
    EXPECT_FALSE(logger.HasAppenders());
    logger.AddAppender(first);
    logger.AddAppender(second);
    // Adding the same appender twice is allowed and gives it two entries, so it receives each
    // event twice.
    logger.AddAppender(first);
    // The raw pointer serves to name the appender for removal after the test has given up its own
    // reference; the list keeps the object alive meanwhile.
    LogAppender* firstObject = first.Get();
    first.Reset();
    EXPECT_FALSE(firstGone);

    logger.Log(MakeEvent(LogLevels::INFO, "x"));
    EXPECT_EQ(log.Appenders(), (std::vector<std::string>{"first", "second", "first"}));

    // Removing drops the first entry of that appender only.
    logger.RemoveAppender(firstObject);
    log.events.clear();
    logger.Log(MakeEvent(LogLevels::INFO, "x"));
    EXPECT_EQ(log.Appenders(), (std::vector<std::string>{"second", "first"}));

    // This leaves one entry, the second one made for first, so the logger still has an appender
    // and the object still lives.
    logger.RemoveAppender(second);
    logger.RemoveAppender(second);  // no longer listed: nothing happens
    EXPECT_TRUE(logger.HasAppenders());
    EXPECT_FALSE(firstGone);
    // Drops the last reference to first, which destroys it at once.
    logger.RemoveAllAppenders();
    EXPECT_TRUE(firstGone);
    EXPECT_FALSE(logger.HasAppenders());
}

TEST(LoggerLog, AppenderExceptionPassesOutAndLeavesNoLockHeld)
{
    const Logger parent = Logger::GetLogger("throwing");
    const Logger child = Logger::GetLogger("throwing.c");
    // The appender sits on the parent, so the exception starts midway through the climb and has to
    // pass out through the child's Log call.
    parent.AddAppender(new ThrowingAppender());
    EXPECT_THROW(child.Log(MakeEvent(LogLevels::SEVERE, "x")), std::runtime_error);

    // Another thread can still take both loggers' locks.
    logtest::RunWithin(std::chrono::seconds(10), "logging after an appender threw", [&] {
        // Removing the appender first lets the next Log finish without throwing. That call starts
        // at the child and climbs to the parent, so a lock left held on either would run into the
        // time limit.
        parent.RemoveAllAppenders();
        child.Log(MakeEvent(LogLevels::SEVERE, "x"));
    });
}

}  // namespace
