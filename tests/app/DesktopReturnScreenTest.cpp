// The program on a real desktop, timed on the X display: an xterm and a
// clock are open beside the test display's compositing manager, with or
// without a window manager (openbox), and the user clicks and draws through
// the X server. The toolbar shows as Window mode starts, the board comes
// back whole at once after it, and a stroke drawn then shows.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DesktopWindow.h"
#include "ManagedDesktop.h"
#include "ProgramTestFixture.h"
#include "ScreenWatch.h"
#include "XInput.h"
#include "XScreen.h"
#include "tests/support/TestOutput.h"
#include "uikit/resource/ResourceIds.h"

using namespace tamo::test;

namespace {

// What a user should wait for at most: the board back from Window mode, the
// toolbar as Window mode starts, and ink or a repainted board. The times seen
// are printed beside them; the tests hold to the limits below, which a
// machine whose cores are all busy still meets, and which the old way back
// (seconds late, under openbox never) missed.
constexpr long long kBoardBackGoalMs = 1000;
constexpr long long kToolbarShownGoalMs = 500;
constexpr long long kShownGoalMs = 1000;
constexpr long long kBoardBackLimitMs = 10000;
constexpr long long kToolbarShownLimitMs = 5000;
constexpr long long kShownLimitMs = 10000;
// How long the test looks on when a limit is missed, to tell by how much.
constexpr DWORD kLookMs = 30000;
// How long the test waits for what it does not time.
constexpr DWORD kSeenLimitMs = 10000;

constexpr COLORREF kRed = RGB(0xFF, 0, 0);
// The page colour of a new board (the settings' default, a dark green).
constexpr COLORREF kPage = RGB(0x00, 0x50, 0x0F);

// Every pixel of the small square around a point near the colour.
bool AllNear(const XScreen& screen, POINT point, COLORREF colour)
{
    constexpr LONG kRadius = 3;
    for (LONG y = point.y - kRadius; y <= point.y + kRadius; ++y) {
        for (LONG x = point.x - kRadius; x <= point.x + kRadius; ++x) {
            if (!Near(screen.Pixel(x, y), colour))
                return false;
        }
    }
    return true;
}

// Some pixel of the square near the colour: a stroke's smoothed edge.
bool SomeNear(const XScreen& screen, POINT point, COLORREF colour, LONG radius = 3)
{
    for (LONG y = point.y - radius; y <= point.y + radius; ++y) {
        for (LONG x = point.x - radius; x <= point.x + radius; ++x) {
            if (Near(screen.Pixel(x, y), colour))
                return true;
        }
    }
    return false;
}

class DesktopTest : public BoardProgramTest {
protected:
    void SetUp() override
    {
        m_work = FreshFolder(L"desktop-test-work");
        m_input = std::make_unique<XInput>(m_work);
    }

    // The xterm and the clock, and the window manager when asked for.
    void ShowDesktop(bool managed)
    {
        m_xterm = std::make_unique<DesktopWindow>(m_work);
        m_clock = std::make_unique<DesktopClock>(m_work);
        ASSERT_TRUE(m_xterm->Started() && m_clock->Started())
            << "xterm and xclock (scripts/setup installs them)";
        if (managed) {
            m_desktop = std::make_unique<ManagedDesktop>(m_work);
            ASSERT_TRUE(m_desktop->Started()) << "openbox (scripts/setup installs it)";
        }
        XScreen screen(m_work);
        ASSERT_TRUE(ScreenShowsNear(screen, XtermMiddle(), kDesktopColour, true, kStartMs))
            << "the xterm shows; the screen has " << Hex(screen.Pixel(XtermMiddle().x, XtermMiddle().y));
    }

    static POINT XtermMiddle()
    {
        return {(kInside.left + kInside.right) / 2, (kInside.top + kInside.bottom) / 2};
    }
    static POINT ClockMiddle()
    {
        return {(kClockRect.left + kClockRect.right) / 2, (kClockRect.top + kClockRect.bottom) / 2};
    }

    // Runs xdotool and returns the Unix time in nanoseconds once it is done;
    // 0 when it failed.
    long long TimedXdotool(const std::string& arguments)
    {
        const std::wstring done = m_work + L"xdotool-" + std::to_wstring(++m_runs) + L".time";
        DeleteFileW(done.c_str());
        const std::string target = UnixPath(done);
        if (!RunShellScript(m_work + L"timed-xdotool.sh",
                            "xdotool " + arguments + " >/dev/null 2>&1 && date +%s%N >'" + target +
                                ".part' && mv '" + target + ".part' '" + target + "'\n"))
            return 0;
        if (!Eventually([&] { return GetFileAttributesW(done.c_str()) != INVALID_FILE_ATTRIBUTES; }, 20000))
            return 0;
        return ReadUnixNs(done);
    }

    long long ClickButton(int id)
    {
        const RECT button = driver::ReadControl(m_dialog, id).screenRect;
        return TimedXdotool("mousemove --sync " + std::to_string((button.left + button.right) / 2) + " " +
                            std::to_string((button.top + button.bottom) / 2) + " click 1");
    }

    // A stroke with the mouse along a row, in steps of 10 pixels.
    long long Stroke(LONG y, LONG fromX, LONG toX)
    {
        std::string moves = "mousemove --sync " + std::to_string(fromX) + " " + std::to_string(y) +
                            " sleep 0.05 mousedown 1 sleep 0.05";
        for (LONG x = fromX + 10; x <= toX; x += 10)
            moves += " mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.01";
        return TimedXdotool(moves + " mouseup 1");
    }

    // Points of the main dialog's own face (no control on them), in its
    // client coordinates, with their colours as the screen shows them now.
    void NoteToolbarFace()
    {
        RECT client{};
        GetClientRect(m_dialog, &client);
        for (LONG x = 8; x < client.right - 8 && m_face.size() < kFacePoints; x += 37) {
            for (LONG y : {LONG{4}, client.bottom - 5}) {
                HWND at = ChildWindowFromPointEx(m_dialog, {x, y}, CWP_SKIPINVISIBLE);
                if (at == m_dialog)
                    m_face.push_back({x, y});
            }
        }
        ASSERT_GE(m_face.size(), size_t{4}) << "the dialog's face";
        XScreen screen(m_work);
        ASSERT_TRUE(screen.Grab());
        for (POINT point : m_face) {
            POINT at = point;
            ClientToScreen(m_dialog, &at);
            m_faceColours.push_back(screen.Pixel(at.x, at.y));
        }
    }
    bool ToolbarFaceShows(const XScreen& screen) const
    {
        for (size_t i = 0; i < m_face.size(); ++i) {
            POINT at = m_face[i];
            ClientToScreen(m_dialog, &at);
            if (!Near(screen.Pixel(at.x, at.y), m_faceColours[i], 8)) {
                m_faceMismatch = "the toolbar at " + std::to_string(at.x) + "," + std::to_string(at.y) +
                                 ", " + Hex(screen.Pixel(at.x, at.y)) + " there for " + Hex(m_faceColours[i]);
                return false;
            }
        }
        return true;
    }

    // The report of a timed wait beside its goal, and a picture of the
    // screen when it missed its limit.
    std::string Report(const char* what, long long ms, long long goalMs, long long limitMs,
                       const std::wstring& shot)
    {
        const std::string text =
            std::string(what) + ": " +
            (ms < 0 ? "not within " + std::to_string(kLookMs) + " ms" : std::to_string(ms) + " ms") +
            " (goal " + std::to_string(goalMs) + " ms); the last picture before it lacked " +
            (m_faceMismatch.empty() ? "nothing" : m_faceMismatch);
        m_faceMismatch.clear();
        std::printf("%s\n", text.c_str());
        std::fflush(stdout);
        if (ms < 0 || ms > limitMs)
            XScreen(m_work).SavePng(OutputPath(shot));
        return text;
    }

    void BoardComesBackWhole(const std::wstring& name, bool managed);

    static constexpr size_t kFacePoints = 12;
    std::wstring m_work;
    std::unique_ptr<XInput> m_input;
    std::unique_ptr<DesktopWindow> m_xterm;
    std::unique_ptr<DesktopClock> m_clock;
    std::unique_ptr<ManagedDesktop> m_desktop;
    std::vector<POINT> m_face;
    std::vector<COLORREF> m_faceColours;
    // What the last picture that missed a goal showed.
    mutable std::string m_faceMismatch;
    int m_runs = 0;
};

// Window mode with ink over the xterm and back, timed on the screen.
void DesktopTest::BoardComesBackWhole(const std::wstring& name, bool managed)
{
    ASSERT_NO_FATAL_FAILURE(ShowDesktop(managed));
    ASSERT_NO_FATAL_FAILURE(StartProgram(name.c_str()));
    const POINT blank{300, 80};
    XScreen screen(m_work);
    ASSERT_TRUE(ScreenShowsNear(screen, blank, kPage, true, kStartMs)) << "the board at start";
    ASSERT_TRUE(ScreenShowsNear(screen, XtermMiddle(), kPage, true, kStartMs)) << "the board over the xterm";
    ASSERT_NO_FATAL_FAILURE(NoteToolbarFace());

    const std::wstring shot = name + L"-";
    {
        ScreenWatch watch(m_work + L"enter-");
        ASSERT_TRUE(watch.Started());
        const long long clicked = ClickButton(IDC_WINDOW_MODE);
        ASSERT_NE(clicked, 0);
        const long long ms = watch.MsUntil(
            clicked,
            [&](const XScreen& s) {
                if (!ToolbarFaceShows(s))
                    return false;
                if (AllNear(s, XtermMiddle(), kDesktopColour))
                    return true;
                m_faceMismatch = "the xterm, " + Hex(s.Pixel(XtermMiddle().x, XtermMiddle().y)) + " there";
                return false;
            },
            kLookMs);
        const std::string text = Report("toolbar and desktop in Window mode", ms, kToolbarShownGoalMs,
                                        kToolbarShownLimitMs, shot + L"enter-failed.png");
        EXPECT_GE(ms, 0) << text;
        EXPECT_LE(ms, kToolbarShownLimitMs) << text;
    }
    ASSERT_TRUE(
        Eventually([&] { return !driver::ReadControl(m_dialog, IDC_OPEN_FILE).enabled; }, kWindowModeMs));

    // Ink over the xterm in Window mode, which the board must not show.
    const LONG windowInkY = kInside.top + 30;
    Stroke(windowInkY, kInside.left, kInside.right);
    EXPECT_TRUE(ScreenShowsNear(screen, {XtermMiddle().x, windowInkY}, kRed, false, kSeenLimitMs))
        << "the ink over the xterm";

    {
        ScreenWatch watch(m_work + L"back-");
        ASSERT_TRUE(watch.Started());
        const long long clicked = ClickButton(IDC_BOARD_MODE);
        ASSERT_NE(clicked, 0);
        const long long ms = watch.MsUntil(
            clicked,
            [&](const XScreen& s) {
                const std::pair<const char*, POINT> places[] = {
                    {"the xterm", XtermMiddle()},
                    {"the Window mode ink", {XtermMiddle().x, windowInkY}},
                    {"the clock", ClockMiddle()},
                    {"a blank place", blank}};
                for (const auto& [what, where] : places) {
                    if (!AllNear(s, where, kPage)) {
                        m_faceMismatch = std::string("the board where ") + what + " was, " +
                                         Hex(s.Pixel(where.x, where.y)) + " there";
                        return false;
                    }
                }
                return ToolbarFaceShows(s);
            },
            kLookMs);
        const std::string text = Report("board back from Window mode", ms, kBoardBackGoalMs,
                                        kBoardBackLimitMs, shot + L"back-failed.png");
        EXPECT_GE(ms, 0) << text;
        EXPECT_LE(ms, kBoardBackLimitMs) << text;
    }

    // A stroke right away, across where the xterm and the clock lie.
    {
        ScreenWatch watch(m_work + L"stroke-");
        ASSERT_TRUE(watch.Started());
        const LONG y = kInside.top + 60;
        const long long drawn = Stroke(y, kInside.left, ClockMiddle().x);
        ASSERT_NE(drawn, 0);
        const long long ms = watch.MsUntil(
            drawn,
            [&](const XScreen& s) {
                return SomeNear(s, {XtermMiddle().x, y}, kRed) &&
                       SomeNear(s, {ClockMiddle().x - 10, y}, kRed);
            },
            kLookMs);
        const std::string text =
            Report("stroke after the return", ms, kShownGoalMs, kShownLimitMs, shot + L"stroke-failed.png");
        EXPECT_GE(ms, 0) << text;
        EXPECT_LE(ms, kShownLimitMs) << text;
    }
    ExitWithoutSaving();
}

TEST_F(DesktopTest, UnderOpenboxTheBoardComesBackWholeAtOnceAfterWindowMode)
{
    BoardComesBackWhole(L"desktop-managed", true);
}

TEST_F(DesktopTest, WithoutAWindowManagerTheBoardComesBackWholeAtOnceAfterWindowMode)
{
    BoardComesBackWhole(L"desktop-bare", false);
}

}  // namespace
