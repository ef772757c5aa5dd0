// The pool of 64 events under more live statements than it holds.
#include "LogTestSupport.h"

#include "log/LogEventPool.h"
#include "log/Logger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

using logtest::EventLog;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kPoolSize = LogEventPool::kEventCount;

class LogEventPoolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_logger = Logger::GetLogger("pool");
        m_logger.RemoveAllAppenders();
        m_logger.AddAppender(m_log.MakeAppender("a"));
        ASSERT_EQ(LogEventPool::Instance().FreeCount(), kPoolSize);
    }
    void TearDown() override
    {
        m_logger.RemoveAllAppenders();
        EXPECT_EQ(LogEventPool::Instance().FreeCount(), kPoolSize);
    }

    // Statements kept alive until the vector is cleared.
    std::vector<std::unique_ptr<LogStream>> Hold(std::size_t count, const char* text)
    {
        std::vector<std::unique_ptr<LogStream>> held;
        for (std::size_t i = 0; i < count; ++i) {
            held.push_back(std::make_unique<LogStream>(m_logger, LogLevels::INFO));
            *held.back() << text;
        }
        return held;
    }

    Logger m_logger;
    EventLog m_log;
};

TEST_F(LogEventPoolTest, TakeAndGiveUseTheSlotsAsAStack)
{
    LogEventPool& pool = LogEventPool::Instance();
    LogEvent* a = pool.Take();
    LogEvent* b = pool.Take();
    EXPECT_EQ(pool.FreeCount(), kPoolSize - 2);
    pool.Give(b);
    EXPECT_EQ(pool.Take(), b);
    pool.Give(b);
    pool.Give(a);
}

TEST_F(LogEventPoolTest, StatementBeyondThePoolWaitsForOneToEnd)
{
    auto held = Hold(kPoolSize, "held");
    EXPECT_EQ(LogEventPool::Instance().FreeCount(), 0u);

    std::atomic<bool> done{false};
    Clock::time_point finished;
    std::thread extra([&] {
        m_logger.Info() << "extra";
        finished = Clock::now();
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(done.load());
    const Clock::time_point released = Clock::now();
    held.pop_back();  // ends one statement, returning its event
    extra.join();
    // It took the returned event, well before the pool would have given up.
    EXPECT_LT(finished - released, std::chrono::milliseconds(LogEventPool::kMaxWaitMs / 2));
    held.clear();
    EXPECT_EQ(m_log.events.size(), kPoolSize + 1);
}

TEST_F(LogEventPoolTest, ExhaustedPoolFallsBackAfterABoundedWait)
{
    auto held = Hold(kPoolSize, "held");
    const Clock::time_point start = Clock::now();
    // Waits its bounded time, and not much longer even on a loaded machine.
    logtest::RunWithin(std::chrono::milliseconds(4 * LogEventPool::kMaxWaitMs),
                       "a statement on an exhausted pool", [&] { m_logger.Info() << "overflow"; });
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(LogEventPool::kMaxWaitMs));
    EXPECT_EQ(m_log.Messages().back(), "overflow");
    EXPECT_EQ(LogEventPool::Instance().FreeCount(), 0u);
    held.clear();
}

// Logs on another logger from inside Append: with every event taken, the
// nested statement cannot wait for one, since the event it waits for is the
// one being appended.
class NestingAppender : public LogAppender {
public:
    explicit NestingAppender(const Logger& other) : m_other(other) {}
    void Append(const LogEvent& event) override
    {
        if (IsLoggable(event)) {
            m_other.Warning() << "nested after " << event.message.c_str();
        }
    }
    void Flush() override {}
    void Close() override {}

private:
    const Logger& m_other;
};

TEST_F(LogEventPoolTest, StatementInsideAnAppenderDoesNotDeadlock)
{
    const Logger outer = Logger::GetLogger("pool.nesting");
    outer.SetAdditivity(false);
    const Logger inner = Logger::GetLogger("pool.nested");
    inner.SetAdditivity(false);
    outer.AddAppender(new NestingAppender(inner));
    inner.AddAppender(m_log.MakeAppender("inner"));

    logtest::RunWithin(std::chrono::seconds(20), "a statement inside an appender", [&] {
        auto held = Hold(kPoolSize - 1, "held");
        outer.Info() << "last";  // takes the 64th event
    });
    const std::vector<std::string> messages = m_log.Messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "nested after last"), messages.end());
    outer.RemoveAllAppenders();
}

TEST_F(LogEventPoolTest, ManyThreadsWithMoreLiveStatementsThanEvents)
{
    constexpr int kThreads = 8;
    constexpr int kStatementsPerThread = 200;
    constexpr std::size_t kHeldPerThread = kPoolSize / kThreads;  // together the whole pool
    constexpr std::size_t kWindowPerThread = 6;                   // 48: churn without exhausting
    static_assert(kThreads * kHeldPerThread == kPoolSize);
    static_assert(kThreads * kWindowPerThread < kPoolSize);

    logtest::Meeting poolTaken(kThreads);
    logtest::Meeting extraTaken(kThreads);
    std::atomic<std::size_t> live{0};
    std::atomic<std::size_t> mostLive{0};
    logtest::RunWithin(std::chrono::seconds(60), "threads sharing the pool", [&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                std::deque<std::unique_ptr<LogStream>> window;
                auto open = [&](int i) {
                    window.push_back(std::make_unique<LogStream>(m_logger, LogLevels::INFO));
                    *window.back() << "t" << t << " n" << i;
                    const std::size_t now = ++live;
                    std::size_t most = mostLive;
                    while (now > most && !mostLive.compare_exchange_weak(most, now)) {
                    }
                };
                auto close = [&] {
                    --live;
                    window.pop_front();
                };
                // The threads take the whole pool between them, then each
                // builds one more statement at the same time: those wait
                // together and then come from the pool's bounded fallback.
                int i = 0;
                for (; i < static_cast<int>(kHeldPerThread); ++i) {
                    open(i);
                }
                poolTaken.ArriveAndWait();
                open(i++);
                extraTaken.ArriveAndWait();
                while (window.size() > kWindowPerThread) {
                    close();
                }
                // Then many short statements, a few alive at a time per thread.
                for (; i < kStatementsPerThread; ++i) {
                    close();
                    open(i);
                }
                while (!window.empty()) {
                    close();
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    });
    EXPECT_EQ(mostLive.load(), kPoolSize + kThreads);

    ASSERT_EQ(m_log.events.size(), static_cast<std::size_t>(kThreads * kStatementsPerThread));
    std::set<std::int32_t> sequences;
    std::set<std::string> messages;
    for (const logtest::SeenEvent& event : m_log.events) {
        sequences.insert(event.sequence);
        messages.insert(event.message);
    }
    EXPECT_EQ(sequences.size(), m_log.events.size());
    EXPECT_EQ(messages.size(), m_log.events.size());
    EXPECT_EQ(messages.count("t7 n199"), 1u);
}

}  // namespace
