// Recording from the main dialog end to end, with the test tone as the
// microphone: Record, draw, undo, point, magnify, pause and resume (also
// through Capture Screen), switch to Window mode and back, Stop; then the
// board events read back from the file. And Record without any audio device.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ProgramTestFixture.h"
#include "RecordingProgramTest.h"
#include "uikit/resource/ResourceIds.h"
#include "app/settings/AppSettings.h"
#include "recorder/events/BoardEventPayload.h"
#include "recorder/screen/RecordedScreenSamples.h"
#include "recorder/screen/ScreenStreamFormat.h"
#include "tests/fixtures/capture/RegisterTestSources.h"
#include "tests/support/TestBitmaps.h"

using namespace tamo::test;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr wchar_t kNoAudioDeviceText[] =
    L"No audio device is specified.  Please specify a audio source device in Preference page.";

struct BoardSample {
    std::uint64_t timeMs;
    std::uint16_t sequence;
    bool cleanPoint;
    Bytes events;
    std::uint8_t Kind() const { return events.size() > 2 ? events[2] : 0; }
};

std::vector<BoardSample> ReadBoardSamples(const std::wstring& file)
{
    std::vector<BoardSample> seen;
    morvu::ForEachRecordedScreenSample(Narrow(file), [&](const morvu::StoredScreenSample& s) {
        namespace fmt = morvu::screenstream;
        ASSERT_GE(s.bytes.size(), 2u);
        const std::uint16_t word = fmt::GetU16(s.bytes.data());
        if (word == fmt::kKeepAliveWord || (word & fmt::kKindMask) != fmt::kBoardEventKind)
            return;
        BoardSample sample{s.time100ns / fmt::k100nsPerMs,
                           static_cast<std::uint16_t>(word & fmt::kSequenceMask),
                           (s.flags & morvu::kStoredCleanPoint) != 0,
                           {}};
        morvu::UnpackBoardEventPayload(s.bytes.data() + 2, s.bytes.size() - 2, sample.events);
        seen.push_back(sample);
    });
    return seen;
}

Bytes Int32(std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    return {5,
            0,
            static_cast<std::uint8_t>(u),
            static_cast<std::uint8_t>(u >> 8),
            static_cast<std::uint8_t>(u >> 16),
            static_cast<std::uint8_t>(u >> 24)};
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes ViewEvent(std::int32_t x, std::int32_t y, std::int32_t zoom)
{
    return Concat({{1, 0, 32}, Int32(x), Int32(y), Int32(zoom)});
}

// An empty board page in the default colour seen from the top left at zoom 1.
Bytes EmptyBoardPageEvent()
{
    return Concat(
        {{1, 0, 64, 1, 0, 1, 6, 0, 0x00, 0x50, 0x0F, 0, 1, 0, 0, 1, 0, 32}, Int32(0), Int32(0), Int32(1)});
}

Bytes PointerEvent(std::int32_t x, std::int32_t y)
{
    return Concat({{1, 0, 33, 18, 0, 1}, Int32(x), Int32(y)});
}

TEST_F(RecordingProgramTest, RecordWithoutAudioDeviceShowsTheErrorBox)
{
    // A first start has no settings file: no device was chosen.
    m_folder = FreshFolder(L"e2e-record-no-audio");
    StageProgram(m_folder);
    StartStagedProgram();
    driver::PostCommand(m_dialog, IDC_RECORD);
    HWND box = driver::FindTopWindow(m_program->Id(), L"#32770", L"Error", kStartMs);
    ASSERT_TRUE(box) << "the error box (template 130)";
    EXPECT_EQ(driver::ReadControl(box, IDC_ERROR_MESSAGE).text, kNoAudioDeviceText);
    driver::PressButton(box, IDOK);
    EXPECT_TRUE(Eventually([&] { return IsWindowEnabled(m_dialog) != FALSE; }));
    EXPECT_TRUE(Visible(IDC_RECORD)) << "not recording";
    EXPECT_FALSE(Visible(IDC_STOP_RECORDING));
    Exit();
}

TEST_F(RecordingProgramTest, RecordDrawPauseSwitchModesAndStop)
{
    StageWithTestDevices(L"e2e-record-lesson", false);
    if (HasFatalFailure())
        return;
    StartStagedProgram();

    driver::PostCommand(m_dialog, IDC_RECORD);
    ASSERT_TRUE(Eventually([&] { return Visible(IDC_STOP_RECORDING); }, kStartMs)) << "recording";
    EXPECT_FALSE(Visible(IDC_RECORD));
    // Writing begins after the start wait; the clock shows its time from then.
    EXPECT_TRUE(
        Eventually([&] { return driver::ReadControl(m_dialog, IDC_CLOCK).text != L"00:00:00"; }, kStartMs));

    // A stroke, taken back by Undo.
    Mouse(WM_MOUSEMOVE, 0, 100, 200);
    Mouse(WM_LBUTTONDOWN, MK_LBUTTON, 100, 200);
    for (int x = 110; x <= 300; x += 10)
        Mouse(WM_MOUSEMOVE, MK_LBUTTON, x, 200);
    Mouse(WM_LBUTTONUP, 0, 300, 200);
    Sleep(500);
    driver::PostCommand(m_dialog, IDC_UNDO);
    Sleep(300);
    Mouse(WM_MOUSEMOVE, 0, 50, 60);
    Sleep(300);
    // Magnified and back: two view changes.
    driver::PostCommand(m_dialog, IDC_MAGNIFIER);
    Sleep(500);
    driver::PostCommand(m_dialog, IDC_MAGNIFIER);
    Sleep(500);

    driver::PostCommand(m_dialog, IDC_PAUSE_RECORDING);
    EXPECT_TRUE(Eventually([&] { return driver::ReadControl(m_dialog, IDC_PAUSE_RECORDING).checked; }));
    const std::wstring standing = driver::ReadControl(m_dialog, IDC_CLOCK).text;
    Sleep(1500);
    EXPECT_EQ(driver::ReadControl(m_dialog, IDC_CLOCK).text, standing) << "the clock stands while paused";
    driver::PostCommand(m_dialog, IDC_PAUSE_RECORDING);
    EXPECT_TRUE(Eventually([&] { return !driver::ReadControl(m_dialog, IDC_PAUSE_RECORDING).checked; }));
    // Capture Screen pauses the recording and stays paused after the palette
    // returns to the board; the pause button resumes it.
    driver::PostCommand(m_dialog, IDC_CAPTURE_SCREEN);
    HWND palette = WindowWithControl(m_program->Id(), {IDC_PALETTE_RETURN}, kStartMs);
    ASSERT_TRUE(palette) << "the tool palette";
    EXPECT_TRUE(Eventually([&] { return driver::ReadControl(m_dialog, IDC_PAUSE_RECORDING).checked; }));
    driver::PressButton(palette, IDC_PALETTE_RETURN);
    ASSERT_TRUE(Eventually([&] { return IsWindowVisible(m_dialog) != FALSE; }, kStartMs));
    EXPECT_TRUE(driver::ReadControl(m_dialog, IDC_PAUSE_RECORDING).checked);
    driver::PostCommand(m_dialog, IDC_PAUSE_RECORDING);
    EXPECT_TRUE(Eventually([&] { return !driver::ReadControl(m_dialog, IDC_PAUSE_RECORDING).checked; }));
    Sleep(500);

    ExpectNoErrorBox();
    driver::PostCommand(m_dialog, IDC_WINDOW_MODE);
    const bool windowMode = Eventually([&] { return Visible(IDC_BOARD_MODE); }, kWindowModeMs);
    ExpectNoErrorBox();  // names a failed screen connection
    ASSERT_TRUE(windowMode);
    Sleep(1500);
    driver::PostCommand(m_dialog, IDC_BOARD_MODE);
    ASSERT_TRUE(Eventually([&] { return Visible(IDC_WINDOW_MODE); }, kStartMs));
    Sleep(1500);

    ExpectNoErrorBox();
    driver::PostCommand(m_dialog, IDC_STOP_RECORDING);
    ASSERT_TRUE(Eventually([&] { return Visible(IDC_RECORD); }, kStartMs)) << "stopped";
    EXPECT_EQ(driver::ReadControl(m_dialog, IDC_CLOCK).text, L"00:00:00");
    Exit();

    const std::wstring file = m_folder + L"lesson0.RVZ";
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(file)));
    const std::vector<BoardSample> samples = ReadBoardSamples(file);
    ASSERT_FALSE(samples.empty());

    // Writing began with the page on show, as a clean point of its own.
    EXPECT_EQ(samples[0].events, EmptyBoardPageEvent());
    EXPECT_TRUE(samples[0].cleanPoint);
    EXPECT_EQ(samples[0].sequence, 0);

    const auto find = [&](size_t from, auto match) {
        for (size_t i = from; i < samples.size(); ++i) {
            if (match(samples[i]))
                return i;
        }
        return samples.size();
    };
    const size_t stroke = find(1, [](const BoardSample& s) { return s.Kind() == 1; });
    ASSERT_LT(stroke, samples.size()) << "stroke segments";
    const size_t removed = find(stroke, [](const BoardSample& s) { return s.Kind() == 3; });
    ASSERT_LT(removed, samples.size()) << "the stroke undone";
    const size_t pointer =
        find(removed, [](const BoardSample& s) { return s.events == PointerEvent(50, 60); });
    ASSERT_LT(pointer, samples.size()) << "the pointer";
    const size_t zoomIn = find(pointer, [](const BoardSample& s) { return s.events == ViewEvent(0, 0, 2); });
    ASSERT_LT(zoomIn, samples.size()) << "magnified";
    EXPECT_EQ(samples[zoomIn + 1].events, ViewEvent(0, 0, 1)) << "and back";

    // Each mode change resets the page: the remembered view first as a key
    // sample of its own, the page half a second later as a clean point that
    // starts the data sequence again.
    const auto expectPageReset = [&](size_t page, const Bytes& expected) {
        ASSERT_LT(page, samples.size());
        ASSERT_GE(page, 1u);
        EXPECT_EQ(samples[page].events, expected);
        EXPECT_TRUE(samples[page].cleanPoint);
        EXPECT_EQ(samples[page].sequence, 0);
        const BoardSample& view = samples[page - 1];
        EXPECT_EQ(view.events, ViewEvent(0, 0, 1));
        EXPECT_TRUE(view.cleanPoint);
        EXPECT_EQ(view.sequence, 0);
        EXPECT_GE(samples[page].timeMs - view.timeMs, 450u);
        EXPECT_LE(samples[page].timeMs - view.timeMs, 900u);
    };
    const size_t windowPage = find(zoomIn, [](const BoardSample& s) { return s.Kind() == 64; });
    {
        SCOPED_TRACE("Window mode");
        expectPageReset(windowPage, Bytes{1, 0, 64, 1, 0, 0, 1, 0, 0});
    }
    const size_t boardPage = find(windowPage + 1, [](const BoardSample& s) { return s.Kind() == 64; });
    {
        SCOPED_TRACE("Board mode");
        expectPageReset(boardPage, EmptyBoardPageEvent());
    }
}

// The camera shown before Record is recorded; hiding it during that
// recording leaves the Camera button usable, so it can be shown again.
TEST_F(RecordingProgramTest, CameraShownDuringACameraRecording)
{
    StageWithTestDevices(L"e2e-record-camera", true);
    if (HasFatalFailure())
        return;
    StartStagedProgram();
    const auto cameraShown = [&] {
        HWND video = driver::FindTopWindow(m_program->Id(), L"TamoVideoPreviewWnd", L"", 0);
        return video && IsWindowVisible(video);
    };
    ASSERT_TRUE(Eventually([&] { return driver::ReadControl(m_dialog, IDC_CAMERA).enabled; }));
    driver::PostCommand(m_dialog, IDC_CAMERA);
    ASSERT_TRUE(Eventually(cameraShown, kStartMs)) << "the camera preview";
    driver::PostCommand(m_dialog, IDC_RECORD);
    ASSERT_TRUE(Eventually([&] { return Visible(IDC_STOP_RECORDING); }, kStartMs)) << "recording";
    Sleep(3000);
    ExpectNoErrorBox();
    driver::PostCommand(m_dialog, IDC_CAMERA);
    EXPECT_TRUE(Eventually([&] { return !cameraShown(); }));
    EXPECT_TRUE(Eventually([&] { return driver::ReadControl(m_dialog, IDC_CAMERA).enabled; }))
        << "the recording still records the camera";
    driver::PostCommand(m_dialog, IDC_CAMERA);
    EXPECT_TRUE(Eventually(cameraShown));
    driver::PostCommand(m_dialog, IDC_STOP_RECORDING);
    ASSERT_TRUE(Eventually([&] { return Visible(IDC_RECORD); }, kStartMs)) << "stopped";
    ExpectNoErrorBox();
    Exit();
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(m_folder + L"lesson0.RVZ")));
}

// Record pressed in Window mode while the program still starts its screen
// server waits for the server rather than failing: an old server that takes its time to end
// (held here by the test) keeps the program's own server from starting until
// after the press.
TEST_F(RecordingProgramTest, RecordPressedWhileTheScreenServerStartsWaitsForIt)
{
    StageWithTestDevices(L"e2e-record-server-starting", false);
    if (HasFatalFailure())
        return;
    HANDLE kill = CreateEventA(nullptr, TRUE, FALSE, morvu::kScreenServerKillEvent);
    HANDLE held = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(kill && held && release);
    ResetEvent(kill);
    std::thread oldServer([held, release] {
        HANDLE mutex = CreateMutexA(nullptr, TRUE, morvu::kScreenServerMutex);
        SetEvent(held);
        WaitForSingleObject(release, kStartMs);
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    });
    EXPECT_EQ(WaitForSingleObject(held, 5000), WAIT_OBJECT_0);

    StartStagedProgram();
    const bool started = !HasFatalFailure();
    if (started) {
        // The program has asked the old server to end and waits for it.
        EXPECT_EQ(WaitForSingleObject(kill, kStartMs), WAIT_OBJECT_0);
        // A recording in Window mode takes the screen from its start.
        driver::PressButton(m_dialog, IDC_WINDOW_MODE);
        EXPECT_TRUE(Eventually([&] { return Visible(IDC_BOARD_MODE); }, kWindowModeMs));
        driver::PostCommand(m_dialog, IDC_RECORD);
        // The recording has begun to start (or has already failed).
        EXPECT_TRUE(Eventually(
            [&] {
                return WindowWithControl(m_program->Id(), {IDC_RECORD_NOTICE_TEXT, IDC_ERROR_MESSAGE}, 0) !=
                       nullptr;
            },
            kStartMs));
    }
    SetEvent(release);
    oldServer.join();

    if (started) {
        const bool recording = Eventually([&] { return Visible(IDC_STOP_RECORDING); }, kStartMs);
        ExpectNoErrorBox();
        EXPECT_TRUE(recording);
        if (recording) {
            driver::PostCommand(m_dialog, IDC_STOP_RECORDING);
            EXPECT_TRUE(Eventually([&] { return Visible(IDC_RECORD); }, kStartMs)) << "stopped";
            ExpectNoErrorBox();
        }
        Exit();
    }
    CloseHandle(release);
    CloseHandle(held);
    CloseHandle(kill);
}

// The camera window stays in front of the board: after either picture import
// has brought the board back, the camera's window is on top where it lies.
TEST_F(RecordingProgramTest, PictureImportsBringTheCameraWindowBackToTheTop)
{
    StageWithTestDevices(L"e2e-camera-import", true);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(WriteFileBytes(m_folder + L"red.bmp", SolidBmpBytes(320, 240, RGB(255, 0, 0))));
    StartStagedProgram();
    ASSERT_TRUE(Eventually([&] { return driver::ReadControl(m_dialog, IDC_CAMERA).enabled; }));
    driver::PostCommand(m_dialog, IDC_CAMERA);
    HWND video = nullptr;
    ASSERT_TRUE(Eventually(
        [&] {
            video = driver::FindTopWindow(m_program->Id(), L"TamoVideoPreviewWnd", L"", 0);
            return video && IsWindowVisible(video);
        },
        kStartMs))
        << "the camera preview";
    const auto cameraOnTop = [&] {
        RECT rect;
        GetWindowRect(video, &rect);
        const POINT centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        HWND there = WindowFromPoint(centre);
        return there && GetAncestor(there, GA_ROOT) == video;
    };
    ASSERT_TRUE(Eventually(cameraOnTop)) << "the camera window shows";

    // A file dialog for one picture, a list dialog (and its file dialog) for several.
    const auto fileDialog = [&] { return WindowWithControl(m_program->Id(), {0x47C, 0x480}, kStartMs); };
    for (const UINT command : {ID_IMPORT_SINGLE_IMAGE, ID_IMPORT_MULTIPLE_IMAGES}) {
        SCOPED_TRACE(command);
        driver::PostCommand(m_dialog, command);
        HWND list = nullptr;
        if (command == ID_IMPORT_MULTIPLE_IMAGES) {
            list = WindowWithControl(m_program->Id(), {IDC_IMPORT_ADD_MORE}, kStartMs);
            ASSERT_TRUE(list) << "the import dialog";
            driver::PressButton(list, IDC_IMPORT_ADD_MORE);
        }
        HWND files = fileDialog();
        ASSERT_TRUE(files) << "the file dialog";
        ASSERT_TRUE(Eventually([&] { return driver::FillFileDialog(files, m_folder + L"red.bmp"); }));
        EXPECT_TRUE(Eventually([&] { return !IsWindow(files); }));
        if (list) {
            driver::PressButton(list, IDOK);
            EXPECT_TRUE(Eventually([&] { return !IsWindow(list); }));
        }
        EXPECT_TRUE(Eventually([&] { return IsWindowEnabled(m_dialog) != FALSE; }));
        EXPECT_TRUE(Eventually(cameraOnTop)) << "the camera window is back on top, not under " << [&] {
            RECT rect;
            GetWindowRect(video, &rect);
            wchar_t name[64] = L"";
            GetClassNameW(
                GetAncestor(WindowFromPoint({(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}),
                            GA_ROOT),
                name, 64);
            return Narrow(name);
        }();
        ExpectNoErrorBox();
    }
    driver::PostCommand(m_dialog, IDC_CAMERA);
    Exit();
}

}  // namespace
