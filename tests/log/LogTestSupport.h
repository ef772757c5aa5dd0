#pragma once

#include "log/LogAppender.h"
#include "log/LogEvent.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <time.h>
#endif

namespace logtest {

// What an appender saw of one event.
struct SeenEvent {
    std::string appender;
    LogLevel level;
    std::int32_t sequence;
    std::uint32_t thread;
    std::string loggerName;
    std::string message;
};

// Records every event it accepts, tagged with its own name, into a list that
// several appenders may share (to see the order in which they were called).
class CollectingAppender : public LogAppender {
public:
    CollectingAppender(std::string name, std::vector<SeenEvent>& sink, std::mutex& sinkLock)
        : m_name(std::move(name)), m_sink(sink), m_sinkLock(sinkLock)
    {}
    ~CollectingAppender() override
    {
        if (m_destroyed) {
            *m_destroyed = true;
        }
    }

    void Append(const LogEvent& event) override
    {
        if (!IsLoggable(event)) {
            return;
        }
        std::lock_guard<std::mutex> guard(m_sinkLock);
        m_sink.push_back({m_name, event.level, event.sequence, event.thread,
                          event.loggerName ? event.loggerName : "", event.message});
    }
    void Flush() override {}
    void Close() override { SetLevel(LogLevels::OFF); }

    void ReportDestructionTo(bool* destroyed) { m_destroyed = destroyed; }

private:
    std::string m_name;
    std::vector<SeenEvent>& m_sink;
    std::mutex& m_sinkLock;
    bool* m_destroyed = nullptr;
};

// Collects events of one test; appenders made by it write here.
struct EventLog {
    std::vector<SeenEvent> events;
    std::mutex lock;

    RefPtr<CollectingAppender> MakeAppender(const std::string& name)
    {
        return RefPtr<CollectingAppender>(new CollectingAppender(name, events, lock));
    }
    std::vector<std::string> Messages()
    {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<std::string> out;
        for (const SeenEvent& e : events) {
            out.push_back(e.message);
        }
        return out;
    }
    std::vector<std::string> Appenders()
    {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<std::string> out;
        for (const SeenEvent& e : events) {
            out.push_back(e.appender);
        }
        return out;
    }
};

// Runs body on its own thread and aborts the test program when it has not
// finished within the limit, so that a deadlock fails at once with a reason
// instead of at the test time-out.
inline void RunWithin(std::chrono::milliseconds limit, const char* what, std::function<void()> body)
{
    std::packaged_task<void()> task(std::move(body));
    std::future<void> done = task.get_future();
    std::thread runner(std::move(task));
    if (done.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "deadlock: %s did not finish within %lld ms\n", what,
                     static_cast<long long>(limit.count()));
        std::fflush(stderr);
        std::_Exit(3);
    }
    runner.join();
    done.get();
}

// A meeting point for a fixed number of threads, as std::latch. MinGW's GCC 12
// library builds std::latch on its shared wait table, which can miss a
// wake-up: eight threads meeting at one hung now and then under load.
class Meeting {
public:
    explicit Meeting(int threads) : m_left(threads) {}

    void ArriveAndWait()
    {
        std::unique_lock hold(m_lock);
        if (--m_left == 0) {
            m_allHere.notify_all();
            return;
        }
        m_allHere.wait(hold, [this] { return m_left == 0; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_allHere;
    int m_left;
};

// A zone without daylight saving, nine hours east of UTC.
inline void UseFixedTimeZone()
{
#ifdef _WIN32
    _putenv_s("TZ", "JST-9");
    _tzset();
#else
    setenv("TZ", "JST-9", 1);
    tzset();
#endif
}

// 2009-03-05 07:08:09 in that zone.
inline constexpr std::int64_t kSampleSeconds = 1236204489;

}  // namespace logtest
