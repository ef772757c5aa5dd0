// The program's screen server as one of several on a machine. A stranger
// that listens on the port every session's server once shared, playing a
// screen server with a challenge of its own, is neither answered nor
// recorded. And, driven by run-two-sessions-test.sh in two Wine prefixes
// with their own wineservers on one X display (two users' sessions), two
// programs record at the same time and both lessons are whole.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ProgramTestFixture.h"
#include "RecordingProgramTest.h"
#include "LoopbackListener.h"
#include "XInput.h"
#include "XScreen.h"
#include "recorder/screen/RecordedScreenSamples.h"
#include "recorder/screen/ScreenStreamFormat.h"
#include "remote/net/EWSocketStub.h"
#include "uikit/resource/ResourceIds.h"

using namespace tamo::test;

namespace {

// The one port that every session's screen server used to listen on.
constexpr u_short kOnceSharedPort = 12310;
// What the stranger would serve: a screen of its own making.
constexpr std::uint16_t kStrangersWidth = 123;
constexpr std::uint16_t kStrangersHeight = 45;

std::vector<char> U32(std::uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

// Listens on 127.0.0.1:12310 and plays a screen server to whoever comes: a
// challenge of its own, any answer accepted, a small screen served.
class Stranger {
public:
    // False when someone else held the port already: a stranger too.
    bool HoldsThePort() const { return m_listener.Listening(); }
    int Visitors() const { return m_listener.Visitors(); }
    // Bytes that came after a visitor's version: the answer to its challenge.
    int AnswerBytes() const { return m_answerBytes; }

private:
    void Serve(SOCKET visitor)
    {
        const DWORD timeoutMs = 5000;
        setsockopt(visitor, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs),
                   sizeof timeoutMs);
        std::vector<char> out = {'R', 'F', 'B', ' ', '0', '0', '3', '.', '0', '0', '3', '\n'};
        const std::vector<char> type = U32(2);
        out.insert(out.end(), type.begin(), type.end());
        out.insert(out.end(), 16, '\x42');
        send(visitor, out.data(), static_cast<int>(out.size()), 0);
        char in[64];
        int got = 0;
        while (got < 12) {
            const int n = recv(visitor, in, 12 - got, 0);
            if (n <= 0)
                return;
            got += n;
        }
        int answer = 0;
        while (answer < 16) {
            const int n = recv(visitor, in, 16 - answer, 0);
            if (n <= 0)
                break;
            answer += n;
            m_answerBytes += n;
        }
        if (answer < 16)
            return;
        // Let in; then the stranger's screen.
        std::vector<char> init = U32(0);
        init.insert(init.end(), {static_cast<char>(kStrangersWidth >> 8),
                                 static_cast<char>(kStrangersWidth),
                                 static_cast<char>(kStrangersHeight >> 8),
                                 static_cast<char>(kStrangersHeight),
                                 32,
                                 24,
                                 0,
                                 1,
                                 0,
                                 static_cast<char>(255),
                                 0,
                                 static_cast<char>(255),
                                 0,
                                 static_cast<char>(255),
                                 16,
                                 8,
                                 0,
                                 0,
                                 0,
                                 0});
        const std::vector<char> name = U32(8);
        init.insert(init.end(), name.begin(), name.end());
        for (char c : std::string("stranger"))
            init.push_back(c);
        send(visitor, init.data(), static_cast<int>(init.size()), 0);
        while (!m_listener.Stopping() && recv(visitor, in, sizeof in, 0) > 0) {
        }
    }

    std::atomic<int> m_answerBytes{0};
    // Last: its thread ends before the rest goes.
    LoopbackListener m_listener{kOnceSharedPort, [this](SOCKET visitor) { Serve(visitor); }};
};

struct ScreenRecorded {
    int chunks = 0;             // screen chunks in the file
    std::vector<SIZE> screens;  // each zlib restart's screen size
    std::uint64_t firstChunkMs = 0;
    std::uint64_t lastSampleMs = 0;  // of any kind: keep-alives come every second
};

ScreenRecorded ReadScreen(const std::wstring& file)
{
    namespace fmt = morvu::screenstream;
    ScreenRecorded seen;
    morvu::ForEachRecordedScreenSample(Narrow(file), [&](const morvu::StoredScreenSample& s) {
        if (s.bytes.size() < fmt::kHeaderWordBytes)
            return;
        const std::uint16_t word = fmt::GetU16(s.bytes.data());
        const std::uint64_t ms = s.time100ns / fmt::k100nsPerMs;
        seen.lastSampleMs = std::max(seen.lastSampleMs, ms);
        if (word == fmt::kKeepAliveWord || (word & fmt::kKindMask) != fmt::kChunkKind)
            return;
        if (seen.chunks++ == 0)
            seen.firstChunkMs = ms;
        if ((word & fmt::kSequenceMask) == 0 &&
            s.bytes.size() >= fmt::kHeaderWordBytes + fmt::kRestartHeaderBytes) {
            const auto info = fmt::DecodeRestartHeader(s.bytes.data() + fmt::kHeaderWordBytes);
            seen.screens.push_back({info.width, info.height});
        }
    });
    return seen;
}

class ScreenServerSessions : public RecordingProgramTest {
protected:
    // The program's own capture of this screen, and nothing else, from the
    // recording's start, in a stream that runs at least `atLeastMs`.
    void ExpectTheScreenRecorded(const std::wstring& file, std::uint64_t atLeastMs)
    {
        ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(file)));
        const ScreenRecorded screen = ReadScreen(file);
        ASSERT_GT(screen.chunks, 0) << "no screen in the recording";
        ASSERT_FALSE(screen.screens.empty());
        for (const SIZE& size : screen.screens) {
            EXPECT_EQ(size.cx, GetSystemMetrics(SM_CXSCREEN));
            EXPECT_EQ(size.cy, GetSystemMetrics(SM_CYSCREEN));
        }
        EXPECT_LT(screen.firstChunkMs, 2000u) << "the screen came late";
        EXPECT_GE(screen.lastSampleMs, atLeastMs) << "the screen stream stopped early";
    }

    bool ClockAtLeast(int seconds)
    {
        const std::wstring clock = driver::ReadControl(m_dialog, IDC_CLOCK).text;  // "hh:mm:ss"
        return clock.size() == 8 &&
               std::stoi(clock.substr(6, 2)) + 60 * std::stoi(clock.substr(3, 2)) >= seconds;
    }
};

const EWSocketStub s_winsock;

TEST_F(ScreenServerSessions, AStrangerOnTheOnceSharedPortIsNeitherAnsweredNorRecorded)
{
    Stranger stranger;
    if (!stranger.HoldsThePort())
        std::printf("port %u is held by another program already: it is the stranger\n", kOnceSharedPort);
    StageWithTestDevices(L"e2e-stranger-on-port", false);
    if (HasFatalFailure())
        return;
    StartStagedProgram();
    XInput input(FreshFolder(L"e2e-stranger-clicks"));

    // In Window mode the recording takes the screen from its start.
    ASSERT_TRUE(input.ClickMiddleOf(GetDlgItem(m_dialog, IDC_WINDOW_MODE)));
    ASSERT_TRUE(Eventually([&] { return Visible(IDC_BOARD_MODE); }, kWindowModeMs));
    ASSERT_TRUE(input.ClickMiddleOf(GetDlgItem(m_dialog, IDC_RECORD)));
    const bool recording = Eventually([&] { return Visible(IDC_STOP_RECORDING); }, kStartMs);
    ExpectNoErrorBox();
    ASSERT_TRUE(recording);
    EXPECT_TRUE(Eventually([&] { return ClockAtLeast(3); }, kStartMs));
    ExpectNoErrorBox();
    ASSERT_TRUE(input.ClickMiddleOf(GetDlgItem(m_dialog, IDC_STOP_RECORDING)));
    EXPECT_TRUE(Eventually([&] { return Visible(IDC_RECORD); }, kStartMs)) << "stopped";
    ExpectNoErrorBox();
    Exit();

    if (stranger.HoldsThePort()) {
        EXPECT_EQ(stranger.Visitors(), 0) << "the program knocked at the stranger's port";
        EXPECT_EQ(stranger.AnswerBytes(), 0) << "the stranger got an answer to its challenge";
    }
    ExpectTheScreenRecorded(m_folder + L"lesson0.RVZ", 2000);
}

// One of two sessions recording at once; run-two-sessions-test.sh starts it
// in each prefix with TAMO_SESSIONS_DIR (a folder both see) and
// TAMO_SESSION_ROLE ("first" or "second"). Each records until both have
// recorded three seconds side by side.
TEST_F(ScreenServerSessions, RecordsBesideAnotherSession)
{
    const char* dirText = std::getenv("TAMO_SESSIONS_DIR");
    const char* roleText = std::getenv("TAMO_SESSION_ROLE");
    if (!dirText || !roleText)
        GTEST_SKIP() << "run through run-two-sessions-test.sh";
    const std::string dir = dirText;
    const std::string role = roleText;
    const std::string other = role == "first" ? "second" : "first";
    const auto signal = [&](const std::string& what) {
        std::ofstream(dir + "\\" + what + "-" + role) << "1\n";
    };
    const auto seen = [&](const std::string& what) {
        return GetFileAttributesA((dir + "\\" + what + "-" + other).c_str()) != INVALID_FILE_ATTRIBUTES;
    };

    StageWithTestDevices((L"e2e-session-" + std::wstring(role.begin(), role.end())).c_str(), false);
    if (HasFatalFailure())
        return;
    StartStagedProgram();
    // Both programs share one screen: the commands go to this one's own
    // window, where a click might land on the other's.
    driver::PressButton(m_dialog, IDC_WINDOW_MODE);
    ASSERT_TRUE(Eventually([&] { return Visible(IDC_BOARD_MODE); }, kWindowModeMs));
    driver::PostCommand(m_dialog, IDC_RECORD);
    const bool recording = Eventually([&] { return Visible(IDC_STOP_RECORDING); }, kStartMs);
    ExpectNoErrorBox();
    ASSERT_TRUE(recording);
    ASSERT_TRUE(Eventually([&] { return ClockAtLeast(1); }, kStartMs));
    signal("recording");
    ASSERT_TRUE(Eventually([&] { return seen("recording"); }, 2 * kStartMs))
        << "the other session never recorded";
    const std::wstring atBoth = driver::ReadControl(m_dialog, IDC_CLOCK).text;
    const int bothFrom = std::stoi(atBoth.substr(6, 2)) + 60 * std::stoi(atBoth.substr(3, 2));
    EXPECT_TRUE(Eventually([&] { return ClockAtLeast(bothFrom + 3); }, kStartMs));
    signal("overlapped");
    EXPECT_TRUE(Eventually([&] { return seen("overlapped"); }, 2 * kStartMs));
    ExpectNoErrorBox();
    driver::PostCommand(m_dialog, IDC_STOP_RECORDING);
    EXPECT_TRUE(Eventually([&] { return Visible(IDC_RECORD); }, kStartMs)) << "stopped";
    ExpectNoErrorBox();
    Exit();
    ExpectTheScreenRecorded(m_folder + L"lesson0.RVZ",
                            static_cast<std::uint64_t>(bothFrom + 3) * 1000 - 1000);
}

}  // namespace
