// A lesson recorded in Window mode replays its ink in the pen's colour: a red
// brush stroke drawn over a known desktop window (an xterm) while recording
// shows red on the screen when the program replays the lesson.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <string>

#include "DesktopWindow.h"
#include "ProgramTestFixture.h"
#include "RecordingProgramTest.h"
#include "XScreen.h"
#include "uikit/resource/ResourceIds.h"
#include "tests/replay/ReplayFilters.h"
#include "tests/support/TestOutput.h"

using namespace tamo::test;

namespace {

// How long the replay may take to reach the stroke: the lesson's length and
// the replay's start.
constexpr DWORD kReplayShowsMs = 30000;

class WindowModeReplayTest : public RecordingProgramTest {
protected:
    static void SetUpTestSuite()
    {
        RecordingProgramTest::SetUpTestSuite();
        // The graph needs the replay's filters under their class ids, as the
        // installer registers them.
        replaytest::RegisterReplayFilters();
    }

    // The recording's clock ("hh:mm:ss") in seconds, or -1.
    int ClockSeconds() const
    {
        const std::wstring clock = driver::ReadControl(m_dialog, IDC_CLOCK).text;
        int hours = 0;
        int minutes = 0;
        int seconds = 0;
        if (swscanf(clock.c_str(), L"%d:%d:%d", &hours, &minutes, &seconds) != 3)
            return -1;
        return (hours * 60 + minutes) * 60 + seconds;
    }

    void TearDown() override
    {
        if (m_program) {
            EndProgramShowingAReplay(*m_program);
        }
        RecordingProgramTest::TearDown();
    }
};

TEST_F(WindowModeReplayTest, ABrushStrokeOverTheDesktopReplaysInThePensColour)
{
    DesktopWindow desktop(FreshFolder(L"window-mode-replay-work"));
    ASSERT_TRUE(desktop.Started()) << "xterm (scripts/setup installs it)";
    XScreen screen(FreshFolder(L"window-mode-replay-grabs"));
    const POINT middle{(kInside.left + kInside.right) / 2, (kInside.top + kInside.bottom) / 2};
    ASSERT_TRUE(ScreenShowsNear(screen, middle, kDesktopColour, true, kStartMs)) << "the xterm";

    StageWithTestDevices(L"window-mode-replay", false);
    if (HasFatalFailure())
        return;
    StartStagedProgram();
    driver::PressButton(m_dialog, IDC_WINDOW_MODE);
    ASSERT_TRUE(Eventually([&] { return Visible(IDC_BOARD_MODE); }, kWindowModeMs));
    HWND annotation = driver::FindTopWindow(m_program->Id(), L"TamoWindowCanvas", L"", kStartMs);
    if (!annotation) {
        // Say why: an error box, or what the screen and the program showed.
        ExpectNoErrorBox();
        screen.SavePng(OutputPath(L"window-mode-replay-no-canvas.png"));
        for (const std::string& line : m_program->DebugLines())
            std::printf("%s", line.c_str());
    }
    ASSERT_TRUE(annotation);

    driver::PostCommand(m_dialog, IDC_RECORD);
    const bool recording = Eventually([&] { return Visible(IDC_STOP_RECORDING); }, kStartMs);
    ExpectNoErrorBox();
    ASSERT_TRUE(recording);
    ASSERT_TRUE(
        Eventually([&] { return driver::ReadControl(m_dialog, IDC_CLOCK).text != L"00:00:00"; }, kStartMs));

    // The brush in the default colour (the first slot, red) across the xterm.
    // The program hands the pen to the canvas when its queue runs empty, and
    // checks the pen's button then.
    driver::PressButton(m_dialog, IDC_PEN_BRUSH);
    ASSERT_TRUE(Eventually([&] { return driver::ReadControl(m_dialog, IDC_PEN_BRUSH).checked; }));
    const COLORREF red = RGB(0xFF, 0, 0);
    const LONG brushY = kInside.top + 30;
    const POINT onBrush{middle.x, brushY};
    Drag(annotation, {kInside.left, brushY}, {kInside.right, brushY});
    ASSERT_TRUE(Eventually([&] { return driver::ReadControl(m_dialog, IDC_UNDO).enabled; }));
    const bool drawn = ScreenShowsNear(screen, onBrush, red, false, 10000);
    screen.SavePng(OutputPath(L"window-mode-recording.png"));
    EXPECT_TRUE(drawn) << "the stroke while recording; the screen shows "
                       << Hex(screen.Pixel(onBrush.x, onBrush.y)) << " (window-mode-recording.png)";
    // The stroke lies in the recording before it stops: the recording's
    // clock has gone on by two whole seconds since the stroke showed.
    const int strokeShownSeconds = ClockSeconds();
    ASSERT_GE(strokeShownSeconds, 0) << Narrow(driver::ReadControl(m_dialog, IDC_CLOCK).text);
    ASSERT_TRUE(Eventually([&] { return ClockSeconds() >= strokeShownSeconds + 2; }, kStartMs));
    driver::PostCommand(m_dialog, IDC_STOP_RECORDING);
    ASSERT_TRUE(Eventually([&] { return Visible(IDC_RECORD); }, kStartMs)) << "stopped";
    ExpectNoErrorBox();
    Exit();
    desktop.Stop();
    const std::wstring lesson = m_folder + L"lesson0.RVZ";
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(lesson)));

    // The lesson opened as a user opens it, by the program with its file.
    m_program = Start(m_folder, L"\"" + lesson + L"\"");
    ASSERT_TRUE(m_program);
    const bool shown = ScreenShowsNear(screen, onBrush, red, false, kReplayShowsMs);
    screen.SavePng(OutputPath(L"window-mode-replay.png"));
    EXPECT_TRUE(shown) << "the replayed stroke is red; the screen shows "
                       << Hex(screen.Pixel(onBrush.x, onBrush.y)) << " at " << onBrush.x << "," << onBrush.y
                       << " (window-mode-replay.png)";
}

}  // namespace
