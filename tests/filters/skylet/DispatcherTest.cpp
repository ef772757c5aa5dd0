// The filter's sample dispatch without a graph: the sequence check, the
// routes by kind, and a real update reader decoding recorded chunks into a
// display held in memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RecordedScreen.h"
#include "filters/skylet/ChunkSequenceCheck.h"
#include "filters/skylet/ScreenSampleDispatcher.h"
#include "log/LogAppender.h"
#include "log/LogEvent.h"
#include "log/Logger.h"
#include "remote/display/MemoryFrameDisplay.h"

namespace morvu {
namespace {

using namespace std::chrono_literals;
using testing::RecordedSample;
using testing::RecordedScreen;

// Keeps the messages of the filter's logger while it lives.
class FilterLog {
public:
    FilterLog() : m_appender(new Appender(*this))
    {
        m_logger.SetLevel(LogLevels::INFO);
        m_logger.AddAppender(m_appender);
    }
    ~FilterLog() { m_logger.RemoveAppender(m_appender); }
    int Count(const std::string& message)
    {
        std::lock_guard hold(m_lock);
        int n = 0;
        for (const std::string& line : m_lines)
            n += line == message;
        return n;
    }

private:
    class Appender : public LogAppender {
    public:
        explicit Appender(FilterLog& owner) : m_owner(owner) {}
        void Append(const LogEvent& event) override
        {
            std::lock_guard hold(m_owner.m_lock);
            m_owner.m_lines.push_back(event.message);
        }
        void Flush() override {}
        void Close() override {}

    private:
        FilterLog& m_owner;
    };
    Logger m_logger = Logger::GetLogger("Morvu.VncDisplay");
    RefPtr<LogAppender> m_appender;
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};

TEST(ChunkSequenceCheck, TakesFollowingChunksAndWaitsForARestartAfterAGap)
{
    using V = ChunkVerdict;
    struct Case {
        const char* what;
        std::vector<std::uint16_t> sequences;
        std::vector<ChunkVerdict> verdicts;
    };
    const Case cases[] = {
        {"gap in the middle",
         {0, 1, 2, 4, 5, 0, 1},
         {V::Taken, V::Taken, V::Taken, V::Gap, V::Waiting, V::Taken, V::Taken}},
        {"chunks before the first restart", {1, 2, 0, 1}, {V::Waiting, V::Waiting, V::Taken, V::Taken}},
        {"restart in the middle", {0, 1, 2, 0, 1}, {V::Taken, V::Taken, V::Taken, V::Taken, V::Taken}},
        {"repeated chunk", {0, 1, 1, 2}, {V::Taken, V::Taken, V::Gap, V::Waiting}},
    };
    for (const Case& c : cases) {
        ChunkSequenceCheck check;
        std::vector<ChunkVerdict> got;
        for (std::uint16_t s : c.sequences)
            got.push_back(check.Check(s));
        EXPECT_EQ(got, c.verdicts) << c.what;
    }

    // No wrap-around after the last 14-bit sequence.
    ChunkSequenceCheck check;
    check.Check(0);
    for (std::uint16_t s = 1; s <= 16383; ++s)
        ASSERT_EQ(check.Check(s), V::Taken) << s;
    EXPECT_EQ(check.Check(1), V::Gap);
    EXPECT_EQ(check.Check(0), V::Taken);
}

// The reader decodes on its own thread: wait for the frame. The bound is a
// hang guard sized for a machine whose cores are all busy.
bool Shows(const MemoryFrameDisplay& display, const std::vector<std::uint8_t>& frame)
{
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    do {
        if (display.Snapshot().pixels == frame)
            return true;
        std::this_thread::sleep_for(10ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

class DispatcherTest : public ::testing::Test {
protected:
    DispatcherTest() { dispatcher.SetDisplay(&display); }

    SampleRoute Dispatch(const RecordedSample& s, bool preroll = false)
    {
        return dispatcher.Dispatch(s.bytes.data(), s.bytes.size(), preroll);
    }
    std::vector<SampleRoute> DispatchAll(const RecordedScreen& screen, std::size_t from = 0)
    {
        std::vector<SampleRoute> routes;
        for (std::size_t i = from; i < screen.Samples().size(); ++i)
            routes.push_back(Dispatch(screen.Samples()[i]));
        return routes;
    }
    bool ShowsFrame(const std::vector<std::uint8_t>& frame) { return Shows(display, frame); }

    MemoryFrameDisplay display;
    ScreenSampleDispatcher dispatcher;
};

TEST_F(DispatcherTest, RoutesSamplesByTheKindInTheirHeaderWord)
{
    using R = SampleRoute;
    struct Case {
        std::vector<std::uint8_t> sample;
        SampleRoute route;
    };
    const Case cases[] = {
        {{0x00, 0xC0}, R::KeepAlive},
        {{0xFF, 0xFF, 1}, R::KeepAlive},
        {{0x00, 0x80, 1, 2}, R::BoardEvents},
        {{0xFF, 0xBF}, R::BoardEvents},
        {{}, R::Dropped},
        {{0x00}, R::Dropped},
        {{0x01, 0x00, 9}, R::Dropped},        // chunk 1 before any restart
        {{0x00, 0x00, 1, 2, 3}, R::Dropped},  // restart shorter than its header
    };
    for (const Case& c : cases)
        EXPECT_EQ(dispatcher.Dispatch(c.sample.data(), c.sample.size(), false), c.route) << int(c.route);
    EXPECT_FALSE(dispatcher.IsStarted());
    EXPECT_TRUE(dispatcher.IsResyncing());
}

TEST_F(DispatcherTest, DecodesARecordingIntoTheDisplay)
{
    RecordedScreen screen(40, 24);
    screen.Solid(0, 0, 40, 24, 0x21);
    screen.Flush();
    screen.Pointer(3, 4);
    screen.Raw(5, 6, 20, 10, 9);
    screen.Flush();
    screen.KeepAlive();
    screen.Solid(30, 2, 8, 20, 0xC4);
    screen.Raw(1, 18, 12, 5, 77);
    screen.Flush();

    using R = SampleRoute;
    EXPECT_EQ(DispatchAll(screen),
              (std::vector<R>{R::Chunk, R::BoardEvents, R::Chunk, R::KeepAlive, R::Chunk}));
    EXPECT_TRUE(dispatcher.IsStarted());
    EXPECT_EQ(dispatcher.LastSequence(), 2);
    EXPECT_TRUE(ShowsFrame(screen.Frame()));
}

TEST_F(DispatcherTest, AfterAGapDropsChunksUntilTheNextRestart)
{
    FilterLog log;
    RecordedScreen screen(16, 16);
    for (std::uint8_t i = 0; i < 6; ++i) {
        screen.Raw(0, 0, 16, 16, i);
        screen.Flush();
    }
    screen.Restart();
    screen.Solid(0, 0, 16, 16, 0x55);
    screen.Flush();
    screen.Raw(4, 4, 8, 8, 200);
    screen.Flush();
    const auto& s = screen.Samples();
    ASSERT_EQ(s.size(), 8u);

    using R = SampleRoute;
    std::vector<R> routes;
    for (std::size_t i : {0, 1, 2, 4, 5, 6, 7})  // sequences 0, 1, 2, 4, 5, 0, 1
        routes.push_back(Dispatch(s[i]));
    EXPECT_EQ(routes,
              (std::vector<R>{R::Chunk, R::Chunk, R::Chunk, R::Dropped, R::Dropped, R::Chunk, R::Chunk}));
    EXPECT_EQ(log.Count("Dropped Sample"), 1);
    EXPECT_TRUE(ShowsFrame(screen.Frame()));
}

TEST_F(DispatcherTest, TakesAChunkWhoseHeaderWordHasKindOne)
{
    RecordedScreen screen(16, 8);
    screen.Solid(0, 0, 16, 8, 3);
    screen.Flush();
    screen.Raw(2, 2, 5, 5, 1);
    screen.Flush();
    RecordedSample second = screen.Samples()[1];
    screenstream::PutU16(second.bytes.data(), 0x4001);
    EXPECT_EQ(Dispatch(screen.Samples()[0]), SampleRoute::Chunk);
    EXPECT_EQ(Dispatch(second), SampleRoute::Chunk);
    EXPECT_TRUE(ShowsFrame(screen.Frame()));
}

// A screen recorded with a restart after chunks 1 and 2 (or chunk 1 alone),
// and chunk 1's compressed bytes damaged in the file.
struct BrokenChunkThenRestart {
    std::vector<RecordedSample> samples;
    std::vector<std::uint8_t> frame;
};

BrokenChunkThenRestart RecordBrokenChunkThenRestart(bool chunkAfterTheBrokenOne)
{
    RecordedScreen screen(16, 16);
    screen.Solid(0, 0, 16, 16, 1);
    screen.Flush();
    screen.Raw(0, 0, 16, 16, 2);
    screen.Flush();
    if (chunkAfterTheBrokenOne) {
        screen.Raw(0, 0, 16, 16, 3);
        screen.Flush();
    }
    screen.Restart();
    screen.Raw(0, 0, 16, 16, 4);
    screen.Flush();
    screen.Solid(3, 3, 4, 4, 5);
    screen.Flush();
    BrokenChunkThenRestart recorded{screen.Samples(), screen.Frame()};
    std::vector<std::uint8_t>& broken = recorded.samples.at(1).bytes;
    std::fill(broken.begin() + 2, broken.end(), 0xFF);
    return recorded;
}

TEST_F(DispatcherTest, RecoversFromABrokenChunkAtTheNextRestart)
{
    const BrokenChunkThenRestart recorded = RecordBrokenChunkThenRestart(true);
    ASSERT_EQ(recorded.samples.size(), 5u);
    for (const RecordedSample& s : recorded.samples) {
        Dispatch(s);
        // Let the reader meet the damage before the next chunk comes.
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(ShowsFrame(recorded.frame));
}

// Holds the reader in its first frame until let go, so chunks pile up
// behind it as they do when the reader runs behind the file.
class HeldDisplay : public MemoryFrameDisplay {
public:
    void EndUpdate() override
    {
        MemoryFrameDisplay::EndUpdate();
        std::unique_lock lock(m_lock);
        m_held = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_released; });
    }
    bool WaitUntilHeld()
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, 30s, [this] { return m_held; });
    }
    void Release()
    {
        std::lock_guard hold(m_lock);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_released = false;
};

// The reader runs behind the file and meets a broken chunk only after the
// next restart chunk has come: that restart still starts the next reader,
// whether it waited for a buffer or was queued behind the broken chunk.
TEST(DispatcherBehindTheFile, TheRestartAfterABrokenChunkStartsTheNextReader)
{
    for (const bool chunkAfterTheBrokenOne : {true, false}) {
        SCOPED_TRACE(chunkAfterTheBrokenOne ? "the restart waits for a buffer" : "the restart is queued");
        const BrokenChunkThenRestart recorded = RecordBrokenChunkThenRestart(chunkAfterTheBrokenOne);
        const std::vector<RecordedSample>& samples = recorded.samples;

        HeldDisplay display;
        ScreenSampleDispatcher dispatcher;
        dispatcher.SetDisplay(&display);
        const auto dispatch = [&](const RecordedSample& s) {
            return dispatcher.Dispatch(s.bytes.data(), s.bytes.size(), false);
        };
        ASSERT_EQ(dispatch(samples[0]), SampleRoute::Chunk);
        ASSERT_TRUE(display.WaitUntilHeld());
        // Up to the restart, the chunks find a free buffer.
        const std::size_t restart = samples.size() - 2;
        for (std::size_t i = 1; i < restart; ++i)
            dispatch(samples[i]);
        if (chunkAfterTheBrokenOne) {
            // Both buffers are full: the restart waits for one on its own
            // thread. Nothing tells when it waits; had the reader gone on
            // before, only the path where the damage is known would run.
            std::thread restarting([&] { dispatch(samples[restart]); });
            std::this_thread::sleep_for(200ms);
            display.Release();
            restarting.join();
        } else {
            // A buffer is free: the restart is queued at once.
            dispatch(samples[restart]);
            display.Release();
        }
        dispatch(samples.back());
        EXPECT_TRUE(Shows(display, recorded.frame));
        dispatcher.Stop();
    }
}

TEST_F(DispatcherTest, DecodesAgainAfterTheGraphStopped)
{
    RecordedScreen screen(16, 16);
    screen.Solid(0, 0, 16, 16, 7);
    screen.Flush();
    DispatchAll(screen);
    ASSERT_TRUE(ShowsFrame(screen.Frame()));

    dispatcher.Stop();
    EXPECT_FALSE(dispatcher.IsStarted());
    const std::size_t from = screen.Samples().size();
    screen.Restart();
    screen.Raw(0, 0, 16, 16, 8);
    screen.Flush();
    screen.Solid(1, 1, 3, 3, 9);
    screen.Flush();
    DispatchAll(screen, from);
    EXPECT_TRUE(dispatcher.IsStarted());
    EXPECT_TRUE(ShowsFrame(screen.Frame()));
}

TEST_F(DispatcherTest, StartsANewReaderForARestartAtAnotherSize)
{
    RecordedScreen screen(16, 16);
    screen.Solid(0, 0, 16, 16, 7);
    screen.Flush();
    screen.Reconnect(40, 10);
    screen.Raw(0, 0, 40, 10, 3);
    screen.Flush();
    screen.Solid(35, 5, 5, 5, 1);
    screen.Flush();
    DispatchAll(screen);
    EXPECT_TRUE(ShowsFrame(screen.Frame()));
    EXPECT_EQ(display.Snapshot().width, 40);
}

TEST(Dispatcher, WithoutADisplayWaitsForARestartAfterOneIsSet)
{
    RecordedScreen screen(8, 8);
    screen.Solid(0, 0, 8, 8, 4);
    screen.Flush();
    screen.Restart();
    screen.Solid(0, 0, 8, 8, 6);
    screen.Flush();
    screen.Reconnect(12, 4);
    screen.Solid(0, 0, 12, 4, 2);
    screen.Flush();
    const auto& s = screen.Samples();
    ASSERT_EQ(s.size(), 3u);
    auto dispatch = [](ScreenSampleDispatcher& d, const RecordedSample& sample) {
        return d.Dispatch(sample.bytes.data(), sample.bytes.size(), false);
    };
    MemoryFrameDisplay display;  // outlives the reader
    ScreenSampleDispatcher dispatcher;
    EXPECT_EQ(dispatch(dispatcher, s[0]), SampleRoute::Dropped);
    EXPECT_FALSE(dispatcher.IsStarted());
    dispatcher.SetDisplay(&display);
    EXPECT_EQ(dispatch(dispatcher, s[1]), SampleRoute::Chunk);
    EXPECT_TRUE(dispatcher.IsStarted());
    // The display taken away: a restart that needs a new reader waits again.
    dispatcher.SetDisplay(nullptr);
    EXPECT_EQ(dispatch(dispatcher, s[2]), SampleRoute::Dropped);
    EXPECT_FALSE(dispatcher.IsStarted());
    EXPECT_TRUE(dispatcher.IsResyncing());
}

}  // namespace
}  // namespace morvu
