// A lesson recorded with the test camera shown replays the camera's picture:
// the replay's camera window shows the camera's colour bars on the X screen,
// in the camera's order, and they move on as the lesson plays.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ProgramTestFixture.h"
#include "RecordingProgramTest.h"
#include "XInput.h"
#include "XScreen.h"
#include "tests/fixtures/capture/TestSourceIds.h"
#include "tests/replay/ReplayFilters.h"
#include "tests/support/TestOutput.h"
#include "uikit/resource/ResourceIds.h"

using namespace tamo::test;

namespace {

using testsources::kCameraBarCount;
using testsources::kCameraBars;

// Coding the picture as JPEG and converting its colours back shift them a
// little; the bars' colours are still far further apart than this.
constexpr int kBarTolerance = 56;
// Points read across the picture per bar.
constexpr int kPointsPerBar = 4;
// How long the replay may take to show the bars moving on.
constexpr DWORD kMovesOnMs = 20000;

COLORREF BarColour(int bar)
{
    return RGB(kCameraBars[bar][0], kCameraBars[bar][1], kCameraBars[bar][2]);
}

// The bar under each point read across the picture, a third of the way up
// from its bottom (well below the running square); -1 where the screen shows
// none of the bars' colours.
std::vector<int> BarsAcross(const XScreen& screen, const RECT& picture)
{
    std::vector<int> bars;
    const LONG width = picture.right - picture.left;
    const LONG y = picture.bottom - (picture.bottom - picture.top) / 3;
    constexpr int kPoints = kCameraBarCount * kPointsPerBar;
    for (int i = 0; i < kPoints; ++i) {
        const LONG x = picture.left + (2 * i + 1) * width / (2 * kPoints);
        const COLORREF seen = screen.Pixel(x, y);
        int bar = -1;
        for (int b = 0; b < kCameraBarCount; ++b) {
            if (Near(seen, BarColour(b), kBarTolerance))
                bar = b;
        }
        bars.push_back(bar);
    }
    return bars;
}

// The camera's bars: most points show a bar's colour, at least six of the
// eight colours are there, and left to right each bar is followed by the
// next of the camera's (a mirrored picture or swapped colour channels fail).
bool ShowsTheBars(const std::vector<int>& bars)
{
    int matched = 0;
    bool seen[kCameraBarCount] = {};
    int previous = -1;
    for (const int bar : bars) {
        if (bar < 0)
            continue;
        ++matched;
        seen[bar] = true;
        if (previous >= 0 && bar != previous && bar != (previous + 1) % kCameraBarCount)
            return false;
        previous = bar;
    }
    int colours = 0;
    for (const bool s : seen)
        colours += s ? 1 : 0;
    return matched * 4 >= static_cast<int>(bars.size()) * 3 && colours >= 6;
}

std::string Describe(const std::vector<int>& bars)
{
    std::string text;
    for (const int bar : bars)
        text += bar < 0 ? '?' : static_cast<char>('0' + bar);
    return text;
}

class CameraReplayTest : public RecordingProgramTest {
protected:
    static void SetUpTestSuite()
    {
        RecordingProgramTest::SetUpTestSuite();
        // The graph needs the replay's filters under their class ids, as the
        // installer registers them.
        replaytest::RegisterReplayFilters();
    }

    void TearDown() override
    {
        if (m_program)
            EndProgramShowingAReplay(*m_program);
        RecordingProgramTest::TearDown();
    }

    HWND CameraWindow() const
    {
        HWND video = driver::FindTopWindow(m_program->Id(), L"TamoVideoPreviewWnd", L"", 0);
        return video && IsWindowVisible(video) ? video : nullptr;
    }

    // The replay's strip of buttons, inside its full-screen host.
    HWND ReplayStrip() const
    {
        for (HWND host = FindWindowExW(nullptr, nullptr, L"TamoFullscreenWin", nullptr); host;
             host = FindWindowExW(nullptr, host, L"TamoFullscreenWin", nullptr)) {
            DWORD owner = 0;
            GetWindowThreadProcessId(host, &owner);
            if (owner != m_program->Id())
                continue;
            for (HWND child = FindWindowExW(host, nullptr, L"#32770", nullptr); child;
                 child = FindWindowExW(host, child, L"#32770", nullptr))
                if (GetDlgItem(child, IDC_REPLAY_PAUSE))
                    return child;
        }
        return nullptr;
    }

    // The camera window's client area on the screen.
    static RECT Picture(HWND camera)
    {
        RECT client{};
        GetClientRect(camera, &client);
        MapWindowPoints(camera, nullptr, reinterpret_cast<POINT*>(&client), 2);
        return client;
    }
};

TEST_F(CameraReplayTest, TheReplayShowsTheCamerasMovingPicture)
{
    StageWithTestDevices(L"camera-replay", true);
    if (HasFatalFailure())
        return;
    StartStagedProgram();
    ASSERT_TRUE(Eventually([&] { return driver::ReadControl(m_dialog, IDC_CAMERA).enabled; }));
    driver::PostCommand(m_dialog, IDC_CAMERA);
    ASSERT_TRUE(Eventually([&] { return CameraWindow() != nullptr; }, kStartMs)) << "the camera preview";
    driver::PostCommand(m_dialog, IDC_RECORD);
    const bool recording = Eventually([&] { return Visible(IDC_STOP_RECORDING); }, kStartMs);
    ExpectNoErrorBox();
    ASSERT_TRUE(recording);
    // Eight seconds on the recording's own clock: the bars move on by eight.
    ASSERT_TRUE(
        Eventually([&] { return driver::ReadControl(m_dialog, IDC_CLOCK).text >= L"00:00:08"; }, kStartMs));
    driver::PostCommand(m_dialog, IDC_STOP_RECORDING);
    ASSERT_TRUE(Eventually([&] { return Visible(IDC_RECORD); }, kStartMs)) << "stopped";
    ExpectNoErrorBox();
    Exit();
    const std::wstring lesson = m_folder + L"lesson0.RVZ";
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(lesson)));

    // Replayed as a user opens it: the program started with the file.
    m_program = Start(m_folder, L"\"" + lesson + L"\"");
    ASSERT_TRUE(m_program);
    HWND camera = nullptr;
    ASSERT_TRUE(Eventually([&] { return (camera = CameraWindow()) != nullptr; }, kStartMs))
        << "the replay's camera window";
    XScreen screen(FreshFolder(L"camera-replay-grabs"));
    std::vector<int> first;
    const bool barsShown = Eventually(
        [&] {
            if (!screen.Grab())
                return false;
            first = BarsAcross(screen, Picture(camera));
            return ShowsTheBars(first);
        },
        kStartMs);
    screen.SavePng(OutputPath(L"camera-replay-first.png"));
    ASSERT_TRUE(barsShown) << "the camera's bars in the replay's camera window; across it: "
                           << Describe(first) << " (camera-replay-first.png)";
    // The teacher pauses and plays on with the mouse, which activates the
    // replay: the camera window stays in front of it.
    HWND strip = nullptr;
    ASSERT_TRUE(Eventually([&] { return (strip = ReplayStrip()) != nullptr; })) << "the replay's strip";
    const auto shown = [&](int id) { return IsWindowVisible(GetDlgItem(strip, id)) != FALSE; };
    XInput input(FreshFolder(L"camera-replay-x"));
    ASSERT_TRUE(Eventually([&] { return shown(IDC_REPLAY_PAUSE); }, kStartMs)) << "playing";
    ASSERT_TRUE(input.ClickMiddleOf(GetDlgItem(strip, IDC_REPLAY_PAUSE)));
    ASSERT_TRUE(Eventually([&] { return shown(IDC_REPLAY_PLAY); }, 10000)) << "paused by the click";
    ASSERT_TRUE(input.ClickMiddleOf(GetDlgItem(strip, IDC_REPLAY_PLAY)));
    ASSERT_TRUE(Eventually([&] { return shown(IDC_REPLAY_PAUSE); }, 10000)) << "playing again";
    // Later the bars have moved on: a picture that stands still fails.
    std::vector<int> later;
    const bool moved = Eventually(
        [&] {
            if (!screen.Grab())
                return false;
            later = BarsAcross(screen, Picture(camera));
            return ShowsTheBars(later) && later != first;
        },
        kMovesOnMs);
    screen.SavePng(OutputPath(L"camera-replay-later.png"));
    EXPECT_TRUE(moved) << "the bars move on: first " << Describe(first) << ", later " << Describe(later)
                       << " (camera-replay-later.png)";
}

}  // namespace
