// A recording's screen connection to a server that is slow to answer: a
// stand-in publishes its port where the program looks for its own screen
// server, takes the connection and says nothing for several seconds. The
// program's window goes on answering meanwhile; when the stand-in gives up,
// the error box says the screen could not be reached and the recording goes
// on with the board and the sound.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "ProgramTestFixture.h"
#include "RecordingProgramTest.h"
#include "LoopbackListener.h"
#include "WindowAnswers.h"
#include "XInput.h"
#include "remote/net/EWSocketStub.h"
#include "remote/server/ScreenServerLauncher.h"
#include "remote/server/ScreenServerNotice.h"
#include "tests/support/ServerSlot.h"
#include "uikit/resource/ResourceIds.h"

using namespace tamo::test;

namespace {

const EWSocketStub s_sockets;

// Listens on a port of the system's choosing and, once published as this
// session's screen server, holds each visitor in silence for kHoldMs.
class SlowScreenServer {
public:
    static constexpr DWORD kHoldMs = 6000;
    static constexpr DWORD kPollMs = 50;

    // Takes the place of the session's own server; false while another
    // server's notice is still there.
    bool Publish()
    {
        m_notice = morvu::ScreenServerNotice::Publish(m_listener.Port());
        return m_notice.Valid();
    }
    bool Listening() const { return m_listener.Listening(); }
    int Visitors() const { return m_listener.Visitors(); }
    bool Holding() const { return m_holding; }

private:
    void Hold()
    {
        m_holding = true;
        const ULONGLONG until = GetTickCount64() + kHoldMs;
        while (!m_listener.Stopping() && GetTickCount64() < until)
            Sleep(kPollMs);
        m_holding = false;
    }

    morvu::ScreenServerNotice m_notice;
    std::atomic<bool> m_holding{false};
    // Last: its thread ends before the rest goes.
    LoopbackListener m_listener{0, [this](SOCKET) { Hold(); }};
};

}  // namespace

TEST_F(RecordingProgramTest, TheWindowAnswersWhileTheScreenServerIsSlowToAnswer)
{
    // The goal is 100 ms; a loaded machine under Wine adds its own delays,
    // and a connect on the window's thread held it for the whole silence.
    constexpr ULONGLONG kLongestStallMs = 1000;
    constexpr UINT kAnswerWaitMs = 30000;
    StageWithTestDevices(L"e2e-slow-screen-server", false);
    if (HasFatalFailure())
        return;
    SlowScreenServer server;
    ASSERT_TRUE(server.Listening());
    ASSERT_TRUE(WaitForServerSlot(morvu::kScreenServerMutex, kServerSlotWaitMs))
        << "another screen server keeps running";
    ASSERT_TRUE(Eventually([&] { return server.Publish(); }, kStartMs)) << "another server's notice stays";
    StartStagedProgram();
    XInput input(FreshFolder(L"e2e-slow-screen-clicks"));

    // In Window mode a recording takes the screen from its start.
    ASSERT_TRUE(input.ClickMiddleOf(GetDlgItem(m_dialog, IDC_WINDOW_MODE)));
    ASSERT_TRUE(Eventually([&] { return Visible(IDC_BOARD_MODE); }, kWindowModeMs));
    ASSERT_TRUE(input.ClickMiddleOf(GetDlgItem(m_dialog, IDC_RECORD)));
    ASSERT_TRUE(Eventually([&] { return server.Visitors() > 0; }, kStartMs)) << "the program never connected";

    const WindowAnswers figures = AskWhile(
        m_dialog, [&] { return server.Holding(); }, kAnswerWaitMs);
    ASSERT_TRUE(figures.answeredAll) << "the window did not answer in " << kAnswerWaitMs << " ms";
    std::printf(
        "longest wait for the window's answer while the screen server is silent: %llu ms (%d asked)\n",
        figures.longestMs, figures.asked);
    EXPECT_LT(figures.longestMs, kLongestStallMs);
    EXPECT_GT(figures.asked, 10) << "the silence was over before the window could be asked";

    HWND box = driver::FindTopWindow(m_program->Id(), L"#32770", L"Error", kStartMs);
    ASSERT_TRUE(box) << "the screen's failure is told";
    const std::wstring told = driver::ReadControl(box, IDC_ERROR_MESSAGE).text;
    std::printf("told: %s\n", Narrow(told).c_str());
    EXPECT_FALSE(told.empty());
    driver::PressButton(box, IDOK);
    EXPECT_EQ(server.Visitors(), 1) << "the program came back to a server that failed it";

    // The recording went on without the screen and ends as usual.
    ASSERT_TRUE(Eventually([&] { return Visible(IDC_STOP_RECORDING); }, kStartMs));
    ASSERT_TRUE(input.ClickMiddleOf(GetDlgItem(m_dialog, IDC_STOP_RECORDING)));
    EXPECT_TRUE(Eventually([&] { return Visible(IDC_RECORD); }, kStartMs)) << "stopped";
    ExpectNoErrorBox();
    Exit();
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(m_folder + L"lesson0.RVZ")));
}
