#include "remote/rfb/CRfbSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "RecordingDisplay.h"
#include "remote/rfb/CAvException.h"

namespace morvu::test {
namespace {

// A live source with nothing to say: reads block until it is closed, then
// fail as a closed connection's do.
class QuietSource : public IAvDataSource {
public:
    void Close() override
    {
        std::lock_guard lock(m_lock);
        m_closed = true;
        m_wake.notify_all();
    }
    const RfbSessionInfo* GetSessionInfo() override { return &m_info; }
    std::size_t ReadSome(void* buffer, std::size_t n) override
    {
        ReadExact(buffer, n);
        return n;
    }
    void ReadExact(void*, std::size_t) override
    {
        if (failReads)
            throw InvalidMessageException("garbled stream");
        std::unique_lock lock(m_lock);
        reading = true;
        m_wake.wait(lock, [this] { return m_closed; });
        throw DataSourceTerminated{};
    }
    std::size_t Write(const void*, std::size_t n) override
    {
        ++writes;
        return n;
    }
    void SetCompress(bool, std::uint32_t) override {}
    void ClearCompress() override {}
    void Recover() override {}
    void SetBandwidth(std::uint32_t) override {}
    void WaitBandwidth() override {}

    std::atomic<int> writes{0};
    std::atomic<bool> reading{false};
    std::atomic<bool> failReads{false};

private:
    RfbSessionInfo m_info{16, 8, PixelFormat::Rgb565(), ""};
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_closed = false;
};

TEST(CRfbSession, StopClosesTheSourceSoABlockedReaderEnds)
{
    RecordingDisplay display(PixelFormat::Rgb565());
    CRfbSession session;
    session.SetDisplay(&display);
    RefPtr<QuietSource> source(new QuietSource);
    session.Start(source.Get(), CRfbConnParams{});
    session.RequestFullUpdate();
    while (!source->reading)
        std::this_thread::yield();
    session.Stop();

    EXPECT_FALSE(session.GetRenderer()->IsRunning());
    EXPECT_GE(source->writes, 2) << "the reader's own full request and the one asked for";
    ASSERT_GE(display.calls.size(), 2u);
    EXPECT_EQ(display.calls[display.calls.size() - 2], "Reset");
}

TEST(CRfbSession, StartsAgainAfterClose)
{
    RecordingDisplay display(PixelFormat::Rgb565());
    CRfbSession session;
    session.SetDisplay(&display);
    session.SetRefreshInterval(0);
    session.Close();
    session.RequestFullUpdate();  // nothing to ask: no reader, no source

    RefPtr<QuietSource> source(new QuietSource);
    session.Start(source.Get(), CRfbConnParams{});
    ASSERT_NE(session.GetRenderer(), nullptr);
    session.Close();
    EXPECT_EQ(session.GetRenderer(), nullptr);
    EXPECT_EQ(display.calls.front(), "SetRenderer");
}

// The replay takes its display from a stopped session and destroys it; the
// session, going later, must not tell it anything.
TEST(CRfbSession, ADisplayTakenFromAStoppedSessionIsNotTouchedAgain)
{
    RecordingDisplay display(PixelFormat::Rgb565());
    auto session = std::make_unique<CRfbSession>();
    session->SetDisplay(&display);
    RefPtr<QuietSource> source(new QuietSource);
    session->Start(source.Get(), CRfbConnParams{});
    while (!source->reading)
        std::this_thread::yield();
    session->Stop();
    session->SetDisplay(nullptr);
    display.calls.clear();
    session.reset();
    EXPECT_TRUE(display.calls.empty()) << display.calls.front();
}

// The session's error handler runs on the reader's own thread; closing or
// destroying the session there must not free the reader under it.
TEST(CRfbSession, ErrorHandlerMayCloseOrDestroyTheSession)
{
    enum class Action { Close, Destroy };
    for (Action action : {Action::Close, Action::Destroy}) {
        RecordingDisplay display(PixelFormat::Rgb565());
        RefPtr<QuietSource> source(new QuietSource);
        source->failReads = true;
        auto session = std::make_unique<CRfbSession>();
        std::promise<int> handled;
        // Every copy of the handler holds the token: the reader's copy goes
        // when the reader has freed itself.
        const auto token = std::make_shared<int>(0);
        session->SetDisplay(&display);
        session->SetErrorHandler([&, token](const CAvException& e) {
            if (action == Action::Close)
                session->Close();
            else
                session.reset();
            handled.set_value(e.GetCode());
        });
        session->Start(source.Get(), CRfbConnParams{});
        std::future<int> code = handled.get_future();
        ASSERT_EQ(code.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(code.get(), kAvInvalidMessage);
        // The reader frees itself as its thread leaves it; the session still
        // holds its own copy of the handler unless it was destroyed.
        const long remaining = action == Action::Close ? 2 : 1;
        for (int i = 0; i < 1000 && token.use_count() > remaining; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(token.use_count(), remaining) << "the reader was not freed";
        if (session) {
            EXPECT_EQ(session->GetRenderer(), nullptr);
            source->failReads = false;
            session->Start(source.Get(), CRfbConnParams{});
            session->Close();
        }
    }
}

}  // namespace
}  // namespace morvu::test
