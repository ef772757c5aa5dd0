// Replay from the program end to end: "TamoPresenter.exe lesson.RVZ" with a
// generated lesson shows the replay strip over the canvas and plays; pause,
// a seek by the Play trackbar and the loop at the End mark follow; Close
// brings Board mode back. Files the replay cannot take are reported and the
// program returns to Board mode; a cut that cannot be made leaves nothing.
// The boxes the replay raises take the user's clicks and keys, and no cut's
// file outlives the replay, whichever way it ends.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "ManagedDesktop.h"
#include "ProgramTestFixture.h"
#include "XInput.h"
#include "XScreen.h"
#include "platform/wmf/asf/AsfDemuxer.h"
#include "uikit/resource/ResourceIds.h"
#include "tests/replay/ReplayFilters.h"
#include "tests/support/TestOutput.h"
#include "tests/tools/recording/RecordingGenerator.h"

using namespace tamo::test;

namespace {

constexpr std::uint32_t kLessonMs = 6000;
// Trackbar positions of a recording of an hour or less.
constexpr int kPositions = 3600;

class ReplayProgramTest : public ProgramTest {
protected:
    static void SetUpTestSuite()
    {
        ProgramTest::SetUpTestSuite();
        // The start-up check finds the stand-ins in the program's folder;
        // the graph needs the filters themselves under their class ids.
        replaytest::RegisterReplayFilters();
    }

    // `temp` names the program's temporary folder: "temp" in its own folder
    // (made here) unless given.
    void StartWith(const std::wstring& name, const std::filesystem::path& recording, std::wstring temp = L"")
    {
        m_folder = FreshFolder(name);
        StageProgram(m_folder);
        m_temp = temp.empty() ? m_folder + L"temp\\" : temp;
        if (temp.empty())
            std::filesystem::create_directories(m_temp);
        const std::wstring lesson = m_folder + recording.filename().wstring();
        std::filesystem::copy_file(recording, lesson);
        m_program = Start(m_folder, L"\"" + lesson + L"\"", {{L"TMP", m_temp}});
        ASSERT_TRUE(m_program);
    }

    void TearDown() override
    {
        if (m_program && HasFailure()) {
            if (HWND box = driver::FindTopWindow(m_program->Id(), L"#32770", L"Error", 0))
                std::printf("error box: %s\n",
                            Narrow(driver::ReadControl(box, IDC_ERROR_MESSAGE).text).c_str());
            for (const std::string& line : m_program->DebugLines())
                std::printf("%s", line.c_str());
        }
        if (m_program) {
            EndProgramShowingAReplay(*m_program);
        }
        ProgramTest::TearDown();
    }

    // The replay's host, its strip and its canvas.
    bool FindReplay()
    {
        const ULONGLONG deadline = GetTickCount64() + kStartMs;
        while (GetTickCount64() < deadline) {
            m_host = driver::FindTopWindow(m_program->Id(), L"TamoFullscreenWin", L"", 200);
            if (m_host) {
                m_strip = FindWindowExW(m_host, nullptr, L"#32770", nullptr);
                m_canvas = FindWindowExW(m_host, nullptr, L"CAvDispWin", L"ReplayCanvas");
                if (m_strip && m_canvas && GetDlgItem(m_strip, IDC_REPLAY_POSITION))
                    return true;
            }
            Sleep(50);
        }
        return false;
    }

    std::wstring PlayText() const { return driver::ReadControl(m_strip, IDC_REPLAY_PLAY_TIME).text; }
    int Position(int trackbar) const
    {
        return static_cast<int>(SendMessageW(GetDlgItem(m_strip, trackbar), TBM_GETPOS, 0, 0));
    }
    // Seconds of "hh:mm:ss mmm".
    int PlaySeconds() const
    {
        const std::wstring text = PlayText();
        return text.size() < 8 ? -1
                               : std::stoi(text.substr(0, 2)) * 3600 + std::stoi(text.substr(3, 2)) * 60 +
                                     std::stoi(text.substr(6, 2));
    }
    // A thumb dragged to `position` and let go, as the trackbar reports it.
    void DragTo(int trackbar, int position)
    {
        HWND bar = GetDlgItem(m_strip, trackbar);
        SendMessageW(bar, TBM_SETPOS, TRUE, position);
        PostMessageW(m_strip, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, position), reinterpret_cast<LPARAM>(bar));
        PostMessageW(m_strip, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(bar));
    }
    // The main dialog shown: in Board mode it is a child of its owner window.
    bool MainDialogShown() const
    {
        HWND owner = driver::FindTopWindow(m_program->Id(), L"TamoFullscreenWin", L"", 100);
        if (!owner)
            return false;
        for (HWND child = FindWindowExW(owner, nullptr, L"#32770", nullptr); child;
             child = FindWindowExW(owner, child, L"#32770", nullptr)) {
            if (GetDlgItem(child, IDC_CLOCK) && IsWindowVisible(child))
                return true;
        }
        return false;
    }
    // The main dialog, shown or not, wherever it is parented.
    HWND MainDialogWindow() const
    {
        struct Search {
            DWORD process;
            HWND found;
        } search{m_program->Id(), nullptr};
        EnumWindows(
            [](HWND top, LPARAM param) -> BOOL {
                auto* s = reinterpret_cast<Search*>(param);
                DWORD owner = 0;
                GetWindowThreadProcessId(top, &owner);
                if (owner != s->process)
                    return TRUE;
                const auto inner = [](HWND window, LPARAM p) -> BOOL {
                    auto* found = reinterpret_cast<Search*>(p);
                    if (driver::ClassName(window) == L"#32770" && GetDlgItem(window, IDC_CLOCK))
                        found->found = window;
                    return found->found ? FALSE : TRUE;
                };
                if (inner(top, param))
                    EnumChildWindows(top, inner, param);
                return s->found ? FALSE : TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }
    // Board mode again: the main dialog shown, the replay's host gone.
    bool BackInBoardMode()
    {
        return Eventually([&] { return !IsWindow(m_host) && MainDialogShown(); }, 10000);
    }
    int RecordingsIn(const std::wstring& folder) const
    {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            count += entry.path().extension() == ".RVZ" || entry.path().extension() == ".tmp" ? 1 : 0;
        return count;
    }
    // The names in a folder, for a failure's message.
    static std::string Listing(const std::wstring& folder)
    {
        std::string names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names += entry.path().filename().string() + " ";
        return names;
    }
    std::wstring Total() const { return driver::ReadControl(m_strip, IDC_REPLAY_TOTAL).text; }
    // A cut of 2 s to 4 s out of the 6 s lesson, shown.
    void CutTheMiddle()
    {
        PauseReplay();
        CutRange(kPositions / 3, kPositions * 2 / 3);
        ASSERT_TRUE(Eventually([&] { return Total() == L"00:00:04"; }, 20000)) << Narrow(Total());
        ASSERT_EQ(RecordingsIn(m_temp), 1) << "the cut's file";
    }
    // Close clicked with the mouse; the save offer that it raises.
    HWND CloseByMouse(XInput& input)
    {
        const HWND close = GetDlgItem(m_strip, IDC_REPLAY_CLOSE);
        EXPECT_TRUE(input.ClickMiddleOf(close));
        HWND offer = WindowWithControl(m_program->Id(), {IDYES}, kStartMs);
        if (offer) {
            EXPECT_EQ(driver::WindowText(GetDlgItem(offer, kMessageBoxText)),
                      L"Media file has been changed.  Would you like to save it now?");
        }
        return offer;
    }
    bool Playing() const { return !driver::ReadControl(m_strip, IDC_REPLAY_PLAY).visible; }
    // The strip takes the recording's length a little after playing begins.
    bool Measured() const { return !Total().empty(); }
    void PauseReplay()
    {
        ASSERT_TRUE(Eventually([&] { return Playing() && Measured(); }, 10000));
        driver::PressButton(m_strip, IDC_REPLAY_PAUSE);
        ASSERT_TRUE(Eventually([&] { return driver::ReadControl(m_strip, IDC_REPLAY_CUT).enabled; }));
    }
    // Marks [begin, end) in trackbar positions and cuts.
    void CutRange(int begin, int end)
    {
        DragTo(IDC_REPLAY_BEGIN, begin);
        DragTo(IDC_REPLAY_END, end);
        ASSERT_TRUE(Eventually(
            [&] { return Position(IDC_REPLAY_BEGIN) == begin && Position(IDC_REPLAY_END) == end; }));
        driver::PressButton(m_strip, IDC_REPLAY_CUT);
    }
    void BoardShowsAfterTheReplay(const std::wstring& name);
    HWND ErrorBox() { return driver::FindTopWindow(m_program->Id(), L"#32770", L"Error", kStartMs); }

    static std::filesystem::path Lesson(const char* name, std::uint32_t lengthMs, bool video = false)
    {
        recgen::RecordingPlan plan;
        plan.lengthMs = lengthMs;
        plan.video = video;
        plan.videoCoding = recgen::VideoCoding::Mjpeg;
        plan.keyPointsMs = {0};
        for (std::uint32_t at = 2000; at < lengthMs; at += 2000)
            plan.keyPointsMs.push_back(at);
        const auto path = std::filesystem::path(TAMO_TEST_OUTPUT) / name;
        recgen::WriteRecording(plan, path.string());
        return path;
    }

    std::wstring m_folder;
    std::wstring m_temp;
    std::unique_ptr<driver::Process> m_program;
    HWND m_host = nullptr;
    HWND m_strip = nullptr;
    HWND m_canvas = nullptr;
};

TEST_F(ReplayProgramTest, CommandLineLessonPlaysPausesSeeksAndLoopsAtTheEndMark)
{
    ASSERT_NO_FATAL_FAILURE(StartWith(L"replay-lesson", Lesson("lesson.RVZ", kLessonMs)));
    ASSERT_TRUE(FindReplay()) << "the replay strip and canvas are shown";

    // The strip along the bottom, the canvas over the rest of the screen.
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    RECT strip{};
    RECT canvas{};
    GetWindowRect(m_strip, &strip);
    GetWindowRect(m_canvas, &canvas);
    EXPECT_EQ(strip.left, 0);
    EXPECT_EQ(strip.right, width);
    EXPECT_EQ(strip.bottom, height);
    EXPECT_EQ(canvas.top, 0);
    EXPECT_EQ(canvas.bottom, strip.top);
    EXPECT_TRUE(Eventually([&] { return !MainDialogShown(); }))
        << "the main dialog is hidden while replaying";

    // Playing from the start: Pause offered, the time running.
    ASSERT_TRUE(Eventually([&] { return !driver::ReadControl(m_strip, IDC_REPLAY_PLAY).visible; }, 10000));
    EXPECT_TRUE(driver::ReadControl(m_strip, IDC_REPLAY_PAUSE).visible);
    ASSERT_TRUE(Eventually([&] { return Measured(); }));
    EXPECT_EQ(Total(), L"00:00:06");
    EXPECT_EQ(Position(IDC_REPLAY_END), kPositions);
    EXPECT_TRUE(Eventually([&] { return PlaySeconds() >= 1; }, 10000)) << Narrow(PlayText());
    EXPECT_TRUE(driver::SaveWindowPng(GetDesktopWindow(), OutputPath(L"replay-lesson.png")));
    EXPECT_FALSE(driver::ReadControl(m_strip, IDC_REPLAY_UNDO).enabled) << "nothing cut yet";

    // Pause holds the position.
    driver::PressButton(m_strip, IDC_REPLAY_PAUSE);
    ASSERT_TRUE(Eventually([&] { return driver::ReadControl(m_strip, IDC_REPLAY_PLAY).visible; }));
    const std::wstring paused = PlayText();
    Sleep(700);
    EXPECT_EQ(PlayText(), paused);

    // Seeks by the Play trackbar; releasing the End mark moves there too.
    // (Positions are whole steps, a little short of whole seconds.)
    DragTo(IDC_REPLAY_POSITION, kPositions * 2 / 3);
    EXPECT_TRUE(Eventually([&] { return PlaySeconds() == 3; })) << Narrow(PlayText());
    DragTo(IDC_REPLAY_END, kPositions / 2);
    EXPECT_TRUE(Eventually([&] { return PlaySeconds() == 2; })) << Narrow(PlayText());
    DragTo(IDC_REPLAY_POSITION, kPositions / 3);
    EXPECT_TRUE(Eventually([&] { return PlaySeconds() == 1; })) << Narrow(PlayText());

    // Playing on reaches the End mark at 3 s and starts over from the start.
    driver::PressButton(m_strip, IDC_REPLAY_PLAY);
    EXPECT_TRUE(Eventually([&] { return PlaySeconds() == 2; }, 10000)) << Narrow(PlayText());
    EXPECT_TRUE(Eventually([&] { return PlaySeconds() == 0; }, 10000)) << "looped: " << Narrow(PlayText());
    EXPECT_TRUE(Eventually([&] { return Position(IDC_REPLAY_END) == kPositions; }))
        << "the reopened recording has its End mark at its end";
    EXPECT_TRUE(Eventually([&] { return !driver::ReadControl(m_strip, IDC_REPLAY_PLAY).visible; }))
        << "playing again";

    driver::PressButton(m_strip, IDC_REPLAY_CLOSE);
    EXPECT_TRUE(BackInBoardMode());
}

// The replay holds back trackbar reports while it seeks and sends them again
// after, so a thumb-track report may come after the thumb was let go: the
// play time still runs on once playing.
TEST_F(ReplayProgramTest, AThumbTrackReportAfterTheThumbWasLetGoLeavesThePlayTimeRunning)
{
    ASSERT_NO_FATAL_FAILURE(StartWith(L"replay-late-thumb-track", Lesson("late-thumb-track.RVZ", kLessonMs)));
    ASSERT_TRUE(FindReplay());
    ASSERT_TRUE(Eventually([&] { return Playing() && Measured(); }, 10000));
    driver::PressButton(m_strip, IDC_REPLAY_PAUSE);
    ASSERT_TRUE(Eventually([&] { return !Playing(); }));

    HWND bar = GetDlgItem(m_strip, IDC_REPLAY_POSITION);
    const int oneSecond = kPositions / 6;  // a little short of it
    SendMessageW(bar, TBM_SETPOS, TRUE, oneSecond);
    PostMessageW(m_strip, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(bar));
    PostMessageW(m_strip, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, oneSecond), reinterpret_cast<LPARAM>(bar));
    driver::PressButton(m_strip, IDC_REPLAY_PLAY);
    EXPECT_TRUE(Eventually([&] { return PlaySeconds() >= 3; }, 10000))
        << "the play time runs on: " << Narrow(PlayText());
    driver::PressButton(m_strip, IDC_REPLAY_CLOSE);
    EXPECT_TRUE(BackInBoardMode());
}

TEST_F(ReplayProgramTest, PrivateMessagesFromAnotherProcessLeaveTheReplayPlaying)
{
    ASSERT_NO_FATAL_FAILURE(StartWith(L"replay-forged-messages", Lesson("forged-messages.RVZ", kLessonMs)));
    ASSERT_TRUE(FindReplay());
    ASSERT_TRUE(Eventually([&] { return Playing() && Measured(); }, 10000));
    HWND main = MainDialogWindow();
    ASSERT_TRUE(main);
    // A board-event sample and a recording to open, by addresses that mean
    // nothing in the program.
    for (WPARAM garbage : {WPARAM{0x10}, WPARAM{0xDEADBEEF}, ~WPARAM{0}}) {
        ASSERT_TRUE(PostMessageW(m_canvas, WM_REPLAY_EVENTS, garbage, static_cast<LPARAM>(garbage)));
        ASSERT_TRUE(PostMessageW(main, WM_TAMO_OPEN_RECORDING, garbage, 0));
    }
    EXPECT_TRUE(Eventually([&] { return PlaySeconds() >= 2; }, 10000))
        << "still playing: " << Narrow(PlayText());
    driver::PressButton(m_strip, IDC_REPLAY_CLOSE);
    EXPECT_TRUE(BackInBoardMode());
}

TEST_F(ReplayProgramTest, ReplayRecordingOpensTheChosenFile)
{
    m_folder = FreshFolder(L"replay-chosen");
    StageProgram(m_folder);
    const std::wstring lesson = m_folder + L"chosen.RVZ";
    std::filesystem::copy_file(Lesson("chosen.RVZ", 3000), lesson);
    m_program = Start(m_folder);
    ASSERT_TRUE(m_program);
    HWND main = MainDialog(*m_program);
    ASSERT_TRUE(main);
    driver::PressButton(main, IDC_REPLAY);
    HWND dialog = WindowWithControl(m_program->Id(), {0x47C, 0x480}, kStartMs);
    ASSERT_TRUE(dialog) << "open-file dialog";
    ASSERT_TRUE(Eventually([&] { return driver::FillFileDialog(dialog, lesson); }));
    ASSERT_TRUE(FindReplay());
    EXPECT_TRUE(
        Eventually([&] { return driver::ReadControl(m_strip, IDC_REPLAY_TOTAL).text == L"00:00:03"; }));
    EXPECT_TRUE(Eventually([&] { return !MainDialogShown(); }));
    driver::PressButton(m_strip, IDC_REPLAY_CLOSE);
    EXPECT_TRUE(BackInBoardMode());
}

// Closing the replay with the mouse gives the board back on the screen, in
// front of the owner window that hosted the replay, and it takes the mouse.
// `name` names the staged folder and the screenshot.
void ReplayProgramTest::BoardShowsAfterTheReplay(const std::wstring& name)
{
    ASSERT_NO_FATAL_FAILURE(StartWith(name, Lesson("then-board.RVZ", kLessonMs)));
    ASSERT_TRUE(FindReplay());
    ASSERT_TRUE(Eventually([&] { return driver::ReadControl(m_strip, IDC_REPLAY_CLOSE).visible; }, 10000));
    const RECT close = driver::ReadControl(m_strip, IDC_REPLAY_CLOSE).screenRect;
    const POINT onClose{(close.left + close.right) / 2, (close.top + close.bottom) / 2};
    RealMouseStroke(onClose, onClose);
    ASSERT_TRUE(BackInBoardMode());

    // The page colour of a new board (the settings' default, a dark green).
    const COLORREF board = RGB(0x00, 0x50, 0x0F);
    const COLORREF red = RGB(0xFF, 0, 0);
    XScreen screen(FreshFolder(L"replay-then-board-grabs"));
    HWND canvas = driver::FindTopWindow(m_program->Id(), L"TamoBoardCanvas", L"", kStartMs);
    ASSERT_TRUE(canvas);
    const POINT blank{300, 100};
    EXPECT_TRUE(Eventually([&] { return WindowFromPoint(blank) == canvas; }, 10000))
        << "the board takes the mouse";
    EXPECT_TRUE(ScreenShowsNear(screen, blank, board, true, 10000)) << "the board on the screen";
    RealMouseStroke({200, 200}, {400, 200});
    EXPECT_TRUE(ScreenShowsNear(screen, {300, 200}, red, false, 10000)) << "the board took a stroke";
    EXPECT_TRUE(ScreenShowsNear(screen, blank, board, true, 10000)) << "the board after the stroke";
    screen.SavePng(OutputPath(name + L".png"));
}

TEST_F(ReplayProgramTest, AfterTheReplayTheBoardShowsAndTakesTheMouse)
{
    BoardShowsAfterTheReplay(L"replay-then-board");
}

// The same under a window manager, which maps the owner window again above
// whatever it owns unless that is mapped after it.
TEST_F(ReplayProgramTest, UnderAWindowManagerTheBoardShowsAndTakesTheMouseAfterTheReplay)
{
    ManagedDesktop desktop(FreshFolder(L"replay-managed-desktop"));
    ASSERT_TRUE(desktop.Started()) << "openbox (scripts/setup installs it)";
    BoardShowsAfterTheReplay(L"replay-managed-then-board");
}

TEST_F(ReplayProgramTest, RefusedFilesAreReportedAndBoardModeReturns)
{
    std::string bytes;
    {
        std::ifstream in(Lesson("version-source.RVZ", 1000), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const auto old = std::filesystem::path(TAMO_TEST_OUTPUT) / "version10.RVZ";
    ASSERT_TRUE(replaytest::WriteWithVersion(bytes, 10, old));
    const auto junk = std::filesystem::path(TAMO_TEST_OUTPUT) / "unopenable.RVZ";
    std::ofstream(junk, std::ios::binary) << std::string(5000, '\x5a');

    struct Case {
        std::filesystem::path file;
        const wchar_t* text;
    };
    for (const Case& c :
         {Case{old,
               L"Cannot replay this file.  The rvz file is not compatible to this version of application."},
          Case{junk,
               L"Cannot open replay due to invalid file format.  Please check the file format or contact "
               L"with technical support."}}) {
        ASSERT_NO_FATAL_FAILURE(StartWith(L"replay-refused", c.file));
        ASSERT_TRUE(FindReplay());
        HWND error = ErrorBox();
        ASSERT_TRUE(error) << c.file;
        EXPECT_EQ(driver::ReadControl(error, IDC_ERROR_MESSAGE).text, c.text);
        driver::PressButton(error, IDOK);
        EXPECT_TRUE(BackInBoardMode()) << "the failed open closes the replay";
        TearDown();
        m_program.reset();
    }
}

TEST_F(ReplayProgramTest, ACutThatCannotBeMadeLeavesTheRecordingAsItWas)
{
    // No temporary file can be made in a folder that does not exist.
    ASSERT_NO_FATAL_FAILURE(StartWith(L"replay-cut-fails", Lesson("cut-lesson.RVZ", kLessonMs),
                                      FreshFolder(L"replay-cut-fails") + L"missing\\"));
    ASSERT_TRUE(FindReplay());
    PauseReplay();

    // Cutting all but 1 s is refused.
    CutRange(0, kPositions * 5 / 6);
    driver::MessageBoxText box;
    ASSERT_TRUE(driver::FindMessageBox(m_program->Id(), kStartMs, box));
    EXPECT_EQ(box.text, L"Cut too much.  Please shorten the cut range.");
    driver::PressButton(box.window, IDOK);

    // 2 s to 4 s fails, says so, and neither keeps nor offers a file.
    CutRange(kPositions / 3, kPositions * 2 / 3);
    HWND error = ErrorBox();
    ASSERT_TRUE(error);
    EXPECT_EQ(driver::ReadControl(error, IDC_ERROR_MESSAGE).text,
              L"System internal error.  Please contact with technical support for help.");
    driver::PressButton(error, IDOK);
    EXPECT_TRUE(Eventually([&] { return Playing(); }, 10000)) << "the recording plays again";
    EXPECT_EQ(Total(), L"00:00:06");
    EXPECT_FALSE(driver::ReadControl(m_strip, IDC_REPLAY_UNDO).enabled);

    driver::PressButton(m_strip, IDC_REPLAY_CLOSE);
    EXPECT_TRUE(BackInBoardMode()) << "nothing to save";
}

TEST_F(ReplayProgramTest, CutsUndoesAndSavesOverAnExistingFile)
{
    ASSERT_NO_FATAL_FAILURE(StartWith(L"replay-cut", Lesson("cut-save-lesson.RVZ", kLessonMs)));
    ASSERT_TRUE(FindReplay());
    PauseReplay();

    // 2 s to 4 s out of 6 s: the copy plays, 4 s long.
    CutRange(kPositions / 3, kPositions * 2 / 3);
    ASSERT_TRUE(Eventually([&] { return Total() == L"00:00:04"; }, 20000)) << Narrow(Total());
    EXPECT_TRUE(Eventually([&] { return driver::ReadControl(m_strip, IDC_REPLAY_UNDO).enabled; }));
    EXPECT_EQ(RecordingsIn(m_temp), 1) << "the cut's file, and no reservation left over";

    // A second cut, 1 s to 2 s of the copy, then undone: the first cut again.
    PauseReplay();
    CutRange(kPositions / 4, kPositions / 2);
    ASSERT_TRUE(Eventually([&] { return Total() == L"00:00:03"; }, 20000)) << Narrow(Total());
    EXPECT_EQ(RecordingsIn(m_temp), 2);
    driver::PressButton(m_strip, IDC_REPLAY_UNDO);
    ASSERT_TRUE(Eventually([&] { return Total() == L"00:00:04"; }, 20000)) << Narrow(Total());
    EXPECT_EQ(RecordingsIn(m_temp), 1) << "the undone cut's file is deleted";

    // Closing offers to save; the chosen name exists and is replaced.
    const std::wstring saved = m_folder + L"shorter.RVZ";
    ASSERT_TRUE(WriteFileBytes(saved, "an older file"));
    driver::PressButton(m_strip, IDC_REPLAY_CLOSE);
    HWND offer = WindowWithControl(m_program->Id(), {IDYES}, kStartMs);
    ASSERT_TRUE(offer);
    EXPECT_EQ(driver::WindowText(GetDlgItem(offer, kMessageBoxText)),
              L"Media file has been changed.  Would you like to save it now?");
    driver::PressButton(offer, IDYES);
    HWND dialog = WindowWithControl(m_program->Id(), {0x47C, 0x480}, kStartMs);
    ASSERT_TRUE(dialog) << "save dialog";
    ASSERT_TRUE(Eventually([&] { return driver::FillFileDialog(dialog, saved); }));
    HWND replace = WindowWithControl(m_program->Id(), {IDYES}, kStartMs);
    ASSERT_TRUE(replace) << "asked before replacing";
    driver::PressButton(replace, IDYES);
    EXPECT_TRUE(BackInBoardMode());
    EXPECT_GT(std::filesystem::file_size(saved), 1000u) << "the cut recording replaced the older file";
    EXPECT_EQ(RecordingsIn(m_temp), 0) << "every cut file is gone";
}

TEST_F(ReplayProgramTest, AfterOpenOtherCutAndSaveWorkOnTheRecordingShown)
{
    // The first lesson, 12 s with camera video, then another, 6 s without.
    ASSERT_NO_FATAL_FAILURE(StartWith(L"replay-open-other", Lesson("open-first.RVZ", 2 * kLessonMs, true)));
    ASSERT_TRUE(FindReplay());
    ASSERT_TRUE(Eventually([&] { return Total() == L"00:00:12"; }, 20000)) << Narrow(Total());
    const std::wstring second = m_folder + L"open-second.RVZ";
    std::filesystem::copy_file(Lesson("open-second.RVZ", kLessonMs), second);
    const auto secondBytes = std::filesystem::file_size(second);
    PostMessageW(m_strip, WM_COMMAND, IDC_REPLAY_OPEN_OTHER, 0);
    HWND open = WindowWithControl(m_program->Id(), {0x47C, 0x480}, kStartMs);
    ASSERT_TRUE(open) << "open-file dialog";
    ASSERT_TRUE(Eventually([&] { return driver::FillFileDialog(open, second); }));
    ASSERT_TRUE(Eventually([&] { return Total() == L"00:00:06"; }, 20000)) << Narrow(Total());
    PauseReplay();

    // 2 s to 4 s of the 6 s shown: the copy is 4 s of the second lesson.
    CutRange(kPositions / 3, kPositions * 2 / 3);
    ASSERT_TRUE(Eventually([&] { return Total() == L"00:00:04"; }, 20000)) << Narrow(Total());
    EXPECT_FALSE(driver::ReadControl(m_strip, IDC_REPLAY_CAMERA).enabled) << "the second lesson has no video";
    EXPECT_TRUE(Eventually([&] { return driver::ReadControl(m_strip, IDC_REPLAY_UNDO).enabled; }));

    // Closing offers to save the copy.
    const std::wstring saved = m_folder + L"second-cut.RVZ";
    driver::PressButton(m_strip, IDC_REPLAY_CLOSE);
    HWND offer = WindowWithControl(m_program->Id(), {IDYES}, kStartMs);
    ASSERT_TRUE(offer);
    driver::PressButton(offer, IDYES);
    HWND save = WindowWithControl(m_program->Id(), {0x47C, 0x480}, kStartMs);
    ASSERT_TRUE(save) << "save dialog";
    ASSERT_TRUE(Eventually([&] { return driver::FillFileDialog(save, saved); }));
    EXPECT_TRUE(BackInBoardMode());

    tamo::wmf::asf::AsfFileInput input{std::filesystem::path(saved)};
    tamo::wmf::asf::AsfDemuxer copy(input);
    const std::uint64_t lengthMs = copy.Info().Duration100ns() / 10000;
    EXPECT_NEAR(static_cast<double>(lengthMs), 4000.0, 500.0);
    int videoSamples = 0;
    int soundSamples = 0;
    tamo::wmf::asf::AsfMediaObject object;
    while (copy.Next(object)) {
        videoSamples += object.streamNumber == 2 ? 1 : 0;
        soundSamples += object.streamNumber == 1 ? 1 : 0;
    }
    EXPECT_EQ(videoSamples, 0) << "a copy of the first lesson would carry its camera";
    EXPECT_GT(soundSamples, 0);
    EXPECT_EQ(std::filesystem::file_size(second), secondBytes) << "the second lesson itself is kept";
    EXPECT_TRUE(std::filesystem::exists(m_folder + L"open-first.RVZ"));
}

// The save offer answers the mouse and the keyboard as the user gives them,
// in a lesson with the camera (its window shown over the replay): a click
// on Cancel keeps the replay and its cut, Escape does the same, and a click
// on No leaves without saving; the cut's file goes.
TEST_F(ReplayProgramTest, TheSaveOfferTakesRealKeysAndClicks)
{
    ASSERT_NO_FATAL_FAILURE(StartWith(L"replay-offer-input", Lesson("offer-lesson.RVZ", kLessonMs, true)));
    ASSERT_TRUE(FindReplay());
    ASSERT_NO_FATAL_FAILURE(CutTheMiddle());
    XInput input(FreshFolder(L"replay-offer-input-x"));
    XScreen screen(FreshFolder(L"replay-offer-input-grabs"));

    HWND offer = CloseByMouse(input);
    ASSERT_TRUE(offer) << "the save offer";
    // On the screen: the button's face where it lies.
    const RECT cancel = driver::ReadControl(offer, IDCANCEL).screenRect;
    const bool shown =
        ScreenShowsNear(screen, {cancel.left + 4, cancel.top + 4}, GetSysColor(COLOR_BTNFACE), true, 10000);
    screen.SavePng(OutputPath(L"replay-offer.png"));
    EXPECT_TRUE(shown) << "the offer on the screen (replay-offer.png)";
    ASSERT_TRUE(input.ClickMiddleOf(GetDlgItem(offer, IDCANCEL)));
    EXPECT_TRUE(Eventually([&] { return !IsWindow(offer); }, 10000)) << "a click on Cancel answers the offer";
    EXPECT_TRUE(IsWindow(m_host)) << "cancelled: the replay stays";
    EXPECT_EQ(RecordingsIn(m_temp), 1) << "with its cut";
    if (IsWindow(offer))
        return;

    offer = CloseByMouse(input);
    ASSERT_TRUE(offer) << "the save offer again";
    ASSERT_TRUE(input.Key("Escape"));
    EXPECT_TRUE(Eventually([&] { return !IsWindow(offer); }, 10000)) << "Escape answers the offer";
    EXPECT_TRUE(IsWindow(m_host));
    EXPECT_EQ(Total(), L"00:00:04");

    offer = CloseByMouse(input);
    ASSERT_TRUE(offer) << "the save offer a third time";
    ASSERT_TRUE(input.ClickMiddleOf(GetDlgItem(offer, IDNO)));
    EXPECT_TRUE(BackInBoardMode()) << "No leaves the replay";
    EXPECT_EQ(RecordingsIn(m_temp), 0) << "the cut's file is deleted";
}

// Open Other's file dialog takes the user's keys: Escape leaves the lesson
// playing and the strip answering the mouse; a name typed and Return open
// that recording. (No control of the strip carries the command: it is sent
// as a menu or key of the program would send it.)
TEST_F(ReplayProgramTest, OpenOthersFileDialogTakesRealKeysAndClicks)
{
    ASSERT_NO_FATAL_FAILURE(StartWith(L"replay-other-input", Lesson("other-input-first.RVZ", kLessonMs)));
    ASSERT_TRUE(FindReplay());
    ASSERT_TRUE(Eventually([&] { return Playing() && Measured(); }, 20000));
    const std::wstring second = m_folder + L"other-input-second.RVZ";
    std::filesystem::copy_file(Lesson("other-input-second.RVZ", 2 * kLessonMs), second);
    XInput input(FreshFolder(L"replay-other-input-x"));

    PostMessageW(m_strip, WM_COMMAND, IDC_REPLAY_OPEN_OTHER, 0);
    HWND open = WindowWithControl(m_program->Id(), {0x47C, 0x480}, kStartMs);
    ASSERT_TRUE(open) << "the open-file dialog";
    ASSERT_TRUE(input.Key("Escape"));
    EXPECT_TRUE(Eventually([&] { return !IsWindow(open); }, 10000)) << "Escape cancels the dialog";
    EXPECT_TRUE(Eventually([&] { return Playing(); }, 10000)) << "the lesson plays on";
    EXPECT_EQ(Total(), L"00:00:06");
    ASSERT_TRUE(input.ClickMiddleOf(GetDlgItem(m_strip, IDC_REPLAY_PAUSE)));
    EXPECT_TRUE(Eventually([&] { return !Playing(); }, 10000)) << "the strip takes a click after the cancel";

    PostMessageW(m_strip, WM_COMMAND, IDC_REPLAY_OPEN_OTHER, 0);
    open = WindowWithControl(m_program->Id(), {0x47C, 0x480}, kStartMs);
    ASSERT_TRUE(open) << "the open-file dialog again";
    ASSERT_TRUE(input.Type(Narrow(second)));
    ASSERT_TRUE(input.Key("Return"));
    EXPECT_TRUE(Eventually([&] { return Total() == L"00:00:12"; }, 20000))
        << "the chosen lesson: " << Narrow(Total());
    EXPECT_TRUE(Eventually([&] { return Playing(); }, 10000)) << "and plays";
}

// A damaged recording chosen in Open Other is reported by a box that takes a
// click on OK; the replay then closes to Board mode, and the lesson it
// showed is kept.
TEST_F(ReplayProgramTest, ADamagedRecordingFromOpenOtherIsReportedByABoxThatTakesAClick)
{
    ASSERT_NO_FATAL_FAILURE(StartWith(L"replay-other-damaged", Lesson("other-damaged-first.RVZ", kLessonMs)));
    ASSERT_TRUE(FindReplay());
    ASSERT_TRUE(Eventually([&] { return Playing() && Measured(); }, 20000));
    const std::wstring first = m_folder + L"other-damaged-first.RVZ";
    const auto firstBytes = std::filesystem::file_size(first);
    // A lesson cut off inside its header.
    const std::wstring damaged = m_folder + L"damaged.RVZ";
    ASSERT_TRUE(WriteFileBytes(
        damaged, ReadFileBytes(Lesson("other-damaged.RVZ", kLessonMs).wstring()).substr(0, 200)));
    XInput input(FreshFolder(L"replay-other-damaged-x"));

    PostMessageW(m_strip, WM_COMMAND, IDC_REPLAY_OPEN_OTHER, 0);
    HWND open = WindowWithControl(m_program->Id(), {0x47C, 0x480}, kStartMs);
    ASSERT_TRUE(open) << "the open-file dialog";
    ASSERT_TRUE(input.Type(Narrow(damaged)));
    ASSERT_TRUE(input.Key("Return"));
    HWND error = ErrorBox();
    ASSERT_TRUE(error) << "the damaged file is reported";
    EXPECT_EQ(driver::ReadControl(error, IDC_ERROR_MESSAGE).text,
              L"Cannot open replay due to invalid file format.  Please check the file format or contact "
              L"with technical support.");
    ASSERT_TRUE(input.ClickMiddleOf(GetDlgItem(error, IDOK)));
    EXPECT_TRUE(Eventually([&] { return !IsWindow(error); }, 10000)) << "a click on OK answers the box";
    EXPECT_TRUE(BackInBoardMode()) << "the failed open closes the replay";
    EXPECT_EQ(std::filesystem::file_size(first), firstBytes) << "the lesson shown before is kept";
}

// Yes by the keyboard, the file dialog filled by typing: the cut is saved
// and its working file is gone.
TEST_F(ReplayProgramTest, SavingTheCutByTheKeyboardKeepsItAndLeavesNoWorkingFile)
{
    ASSERT_NO_FATAL_FAILURE(
        StartWith(L"replay-offer-save", Lesson("offer-save-lesson.RVZ", kLessonMs, true)));
    ASSERT_TRUE(FindReplay());
    ASSERT_NO_FATAL_FAILURE(CutTheMiddle());
    XInput input(FreshFolder(L"replay-offer-save-x"));

    HWND offer = CloseByMouse(input);
    ASSERT_TRUE(offer);
    ASSERT_TRUE(input.Key("Return")) << "Yes is the offer's default button";
    HWND dialog = WindowWithControl(m_program->Id(), {0x47C, 0x480}, kStartMs);
    ASSERT_TRUE(dialog) << "the save dialog";
    const std::wstring saved = m_folder + L"typed.RVZ";
    ASSERT_TRUE(input.Type(Narrow(saved)));
    ASSERT_TRUE(input.Key("Return"));
    EXPECT_TRUE(BackInBoardMode());
    ASSERT_TRUE(std::filesystem::exists(saved));
    EXPECT_GT(std::filesystem::file_size(saved), 1000u);
    EXPECT_EQ(RecordingsIn(m_temp), 0) << "nothing of the cut is left";
}

// A save that fails is reported by a box that Return closes; the replay
// keeps the cut until the user leaves, and then deletes it. (The handle is
// left open when an assertion ends the test early: the folder is the
// test's own.)
TEST_F(ReplayProgramTest, AFailedSaveIsReportedAndTheCutGoesWhenTheReplayCloses)
{
    ASSERT_NO_FATAL_FAILURE(
        StartWith(L"replay-save-fails", Lesson("save-fails-lesson.RVZ", kLessonMs, true)));
    ASSERT_TRUE(FindReplay());
    ASSERT_NO_FATAL_FAILURE(CutTheMiddle());
    // A file that another program holds open cannot be replaced.
    const std::wstring locked = m_folder + L"locked.RVZ";
    ASSERT_TRUE(WriteFileBytes(locked, "keep me"));
    HANDLE held = CreateFileW(locked.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    XInput input(FreshFolder(L"replay-save-fails-x"));

    HWND offer = CloseByMouse(input);
    ASSERT_TRUE(offer);
    ASSERT_TRUE(input.ClickMiddleOf(GetDlgItem(offer, IDYES)));
    HWND dialog = WindowWithControl(m_program->Id(), {0x47C, 0x480}, kStartMs);
    ASSERT_TRUE(dialog) << "the save dialog";
    ASSERT_TRUE(input.Type(Narrow(locked)));
    ASSERT_TRUE(input.Key("Return"));
    HWND replace = nullptr;
    ASSERT_TRUE(Eventually(
        [&] {
            replace = WindowWithControl(m_program->Id(), {IDYES}, 0);
            return replace && replace != dialog;
        },
        kStartMs))
        << "asked before replacing";
    ASSERT_TRUE(input.ClickMiddleOf(GetDlgItem(replace, IDYES)));
    driver::MessageBoxText failed;
    ASSERT_TRUE(Eventually(
        [&] {
            return driver::FindMessageBox(m_program->Id(), 0, failed) &&
                   failed.text == L"Failed to save media file.  Please try again.";
        },
        kStartMs))
        << "the failure is reported";
    ASSERT_TRUE(input.Key("Return"));
    EXPECT_TRUE(Eventually([&] { return !IsWindow(failed.window); }, 10000)) << "Return closes the report";
    CloseHandle(held);
    EXPECT_EQ(ReadFileBytes(locked), "keep me");
    EXPECT_TRUE(IsWindow(m_host)) << "the replay stays";
    EXPECT_EQ(RecordingsIn(m_temp), 1) << "with the cut, to be saved elsewhere";

    offer = CloseByMouse(input);
    ASSERT_TRUE(offer);
    ASSERT_TRUE(input.Key("n")) << "N answers No";
    EXPECT_TRUE(BackInBoardMode());
    EXPECT_EQ(RecordingsIn(m_temp), 0) << "the cut's file is deleted";
}

// The program asked to end while the replay shows a cut ends without
// asking, and deletes the cut's file.
TEST_F(ReplayProgramTest, EndingTheProgramDuringACutDeletesItsFile)
{
    ASSERT_NO_FATAL_FAILURE(StartWith(L"replay-cut-exit", Lesson("cut-exit-lesson.RVZ", kLessonMs, true)));
    ASSERT_TRUE(FindReplay());
    ASSERT_NO_FATAL_FAILURE(CutTheMiddle());
    HWND main = MainDialogWindow();
    ASSERT_TRUE(main);
    driver::PostCommand(main, ID_APP_EXIT);
    DWORD code = 0;
    EXPECT_TRUE(m_program->WaitForExit(kExitMs, code)) << "the program ends";
    EXPECT_EQ(RecordingsIn(m_temp), 0) << "the cut's file is deleted: " << Listing(m_temp);
    if (HasFailure()) {
        for (const std::string& line : m_program->DebugLines())
            std::printf("%s", line.c_str());
    }
    m_program.reset();
}

// Cut files that a program which was killed left in its temporary folder go
// at the next start; files of the same folder that are not such cuts stay.
TEST_F(ReplayProgramTest, AtStartCutFilesLeftByAnEarlierRunAreDeleted)
{
    m_folder = FreshFolder(L"replay-stale-cuts");
    StageProgram(m_folder);
    m_temp = m_folder + L"temp\\";
    std::filesystem::create_directories(m_temp);
    const std::string recording(4096, 'r');
    struct File {
        const wchar_t* name;
        std::string bytes;
        bool ours;
    } const files[] = {
        {L"WBX1A2B.tmp.RVZ", recording, true},
        {L"WBXf.TMP.rvz", recording, true},
        {L"WBX3C.tmp", "", true},
        {L"WBX77.tmp", "a board saved by another program", false},
        {L"WBX12345.tmp.RVZ", recording, false},
        {L"WBXG1.tmp.RVZ", recording, false},
        {L"WBX1A2B.RVZ", recording, false},
        {L"lesson.RVZ", recording, false},
    };
    for (const File& file : files)
        ASSERT_TRUE(WriteFileBytes(m_temp + file.name, file.bytes));
    m_program = Start(m_folder, L"", {{L"TMP", m_temp}, {L"TEMP", m_temp}});
    ASSERT_TRUE(m_program);
    ASSERT_TRUE(MainDialog(*m_program)) << "the program started";
    for (const File& file : files)
        EXPECT_EQ(std::filesystem::exists(m_temp + file.name), !file.ours) << Narrow(file.name);
}

}  // namespace
