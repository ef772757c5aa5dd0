// The replay graph over the registered filters in Wine's filter graph, with
// recordings from the generator: what Open builds (screen renderer, camera
// window only with a camera), the positions it reports, running to the end,
// seeking while paused with a canvas wired as the dialog wires it, and the
// files it refuses before any graph exists; the replay strip's trackbar step
// and time texts.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "uikit/resource/ResourceIds.h"
#include "board/stream/ApErrorCodes.h"
#include "board/stream/CApException.h"
#include "platform/ui/AppModule.h"
#include "platform/ui/WindowImpl.h"
#include "replay/canvas/CReplayCanvas.h"
#include "replay/dialog/CReplayDlg.h"
#include "replay/graph/CReplayGraph.h"
#include "tests/replay/ReplayFilters.h"
#include "tests/tools/recording/RecordingGenerator.h"

namespace morvu {
namespace {

using tamo::ui::ComPtr;

std::filesystem::path Recording(const char* name, const recgen::RecordingPlan& plan)
{
    std::filesystem::create_directories(TAMO_TEST_OUTPUT);
    const std::filesystem::path path = std::filesystem::path(TAMO_TEST_OUTPUT) / name;
    recgen::WriteRecording(plan, path.string());
    return path;
}

int OpenFailure(CReplayGraph& graph, const std::filesystem::path& path)
{
    try {
        graph.Open(path.wstring());
    } catch (const CApException& e) {
        return e.code;
    }
    return 0;
}

class ReplayGraph : public ::testing::Test {
protected:
    static void SetUpTestSuite() { replaytest::RegisterReplayFilters(); }
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    void TearDown() override { CoUninitialize(); }
};

TEST_F(ReplayGraph, OpensARecordingWithItsRendererAndMediaTimePositions)
{
    recgen::RecordingPlan plan;
    plan.lengthMs = 3000;
    const auto path = Recording("graph-screen.RVZ", plan);
    CReplayGraph graph;
    graph.Open(path.wstring());
    ASSERT_TRUE(graph.IsBuilt());
    ComPtr<IAvRendererControl> renderer;
    graph.GetRendererControl(renderer.ReleaseAndGetAddressOf());
    EXPECT_TRUE(renderer) << "the screen pin went to the remote-screen renderer";
    ComPtr<IVideoWindow> video;
    graph.GetVideoWindow(video.ReleaseAndGetAddressOf());
    EXPECT_FALSE(video) << "no camera, no video window";
    EXPECT_FALSE(graph.HasVideo());
    EXPECT_EQ(graph.GetTimeFormatIndex(), 5);
    EXPECT_EQ(graph.GetEarliest(), 0);
    EXPECT_NEAR(static_cast<double>(graph.GetLatest()), 30'000'000.0, 2'000'000.0);

    std::atomic<bool> ended{false};
    graph.SetStatusHandler([&](WMT_STATUS status) {
        if (status == WMT_EOF)
            ended = true;
    });
    graph.SetPosition(20'000'000);
    graph.Run();
    const DWORD start = GetTickCount();
    while (!ended && GetTickCount() - start < 10000) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        Sleep(20);
    }
    EXPECT_TRUE(ended) << "the reader's end of file reached the bound handler";
    EXPECT_GE(graph.GetCurrentPosition(), 20'000'000);
}

TEST_F(ReplayGraph, ARecordingWithCameraHasAVideoWindow)
{
    recgen::RecordingPlan plan;
    plan.lengthMs = 2000;
    plan.video = true;
    const auto path = Recording("graph-camera.RVZ", plan);
    CReplayGraph graph;
    graph.Open(path.wstring());
    ASSERT_TRUE(graph.IsBuilt());
    EXPECT_TRUE(graph.HasVideo());
    ComPtr<IVideoWindow> video;
    graph.GetVideoWindow(video.ReleaseAndGetAddressOf());
    EXPECT_TRUE(video);
    graph.Run();
    Sleep(300);
}  // destroyed while running: stopped before it is released

TEST_F(ReplayGraph, RefusesFilesBeforeAnyGraphExists)
{
    recgen::RecordingPlan plan;
    plan.lengthMs = 1000;
    const auto good = Recording("graph-version.RVZ", plan);
    std::string bytes;
    {
        std::ifstream in(good, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const auto old = std::filesystem::path(TAMO_TEST_OUTPUT) / "graph-version10.RVZ";
    ASSERT_TRUE(replaytest::WriteWithVersion(bytes, 10, old));
    const auto junk = std::filesystem::path(TAMO_TEST_OUTPUT) / "graph-junk.RVZ";
    std::ofstream(junk, std::ios::binary) << std::string(4096, 'x');

    struct Case {
        std::filesystem::path path;
        int code;
    };
    for (const Case& c :
         {Case{old, kErrReplayIncompatible}, Case{junk, kErrReplayInvalidFormat},
          Case{std::filesystem::path(TAMO_TEST_OUTPUT) / "missing.RVZ", kErrReplayInvalidFormat}}) {
        CReplayGraph graph;
        EXPECT_EQ(OpenFailure(graph, c.path), c.code) << c.path;
        EXPECT_FALSE(graph.IsBuilt());
        try {
            graph.GetEarliest();
            ADD_FAILURE() << "a position without a graph";
        } catch (const CApException& e) {
            EXPECT_EQ(e.code, kErrReplayNotOpened);
        }
    }
}

// Stands in for the replay dialog: counts the rendered samples its canvas reports.
class CanvasOwner : public tamo::ui::WindowImpl {
public:
    CanvasOwner() : WindowImpl({L"TamoReplayGraphOwner"})
    {
        Messages().OnMessage(WM_REPLAY_RENDERED, [this](tamo::ui::Message&) {
            ++rendered;
            return 0;
        });
        Create(nullptr, RECT{0, 0, 10, 10}, L"", WS_POPUP);
    }
    unsigned rendered = 0;
};

// A seek while paused, as the replay dialog makes it, shows the board of the
// position before the graph plays on: every element and pointer move up to
// it, nothing after it, with or without a camera stream beside the screen.
TEST_F(ReplayGraph, PausedSeekShowsTheBoardOfThePosition)
{
    constexpr std::uint32_t kUpdateMs = 500;
    if (!tamo::ui::AppModule::Instance().GetModuleInstance())
        tamo::ui::AppModule::Instance().Init(GetModuleHandleW(nullptr));
    for (const bool camera : {false, true}) {
        recgen::RecordingPlan plan;
        plan.lengthMs = 8000;
        plan.video = camera;
        plan.screenUpdateMs = kUpdateMs;
        plan.keyPointsMs = {0, 4000};
        const auto path = Recording(camera ? "graph-seek-camera.RVZ" : "graph-seek.RVZ", plan);
        CanvasOwner owner;
        CReplayCanvas canvas;
        CReplayGraph graph;  // after the canvas: destroyed before it
        ASSERT_TRUE(canvas.Create(owner.Handle()));
        canvas.Move(0, 0, 320, 240);
        canvas.Show(SW_SHOWNOACTIVATE);
        graph.Open(path.wstring());
        ASSERT_TRUE(graph.IsBuilt());
        ComPtr<IAvRendererControl> renderer;
        graph.GetRendererControl(renderer.ReleaseAndGetAddressOf());
        ASSERT_TRUE(renderer);
        renderer->SetDisplay(reinterpret_cast<LONG_PTR>(static_cast<CAvDispWin*>(&canvas)));
        renderer->SetDataSink(reinterpret_cast<LONG_PTR>(static_cast<IAvDataSink*>(&canvas)));
        canvas.ResetScreen();
        graph.Run();  // as the dialog opens a recording
        replaytest::PumpMessagesFor(300);
        // Between updates: well past the first key point, past the second and back.
        for (const std::uint32_t ms : {2250u, 3750u, 5750u, 1250u, 7250u}) {
            const unsigned renderedBefore = owner.rendered;
            canvas.PrepareSeek();
            graph.Pause();
            graph.SetPosition(std::int64_t{ms} * 10000);
            const DWORD start = GetTickCount();
            while (owner.rendered == renderedBefore && GetTickCount() - start < 10000)
                replaytest::PumpMessagesFor(10);
            ASSERT_NE(owner.rendered, renderedBefore)
                << "camera " << camera << ", " << ms << " ms: no sample shown, the board has "
                << canvas.Player().Elements().size() << " elements";
            replaytest::PumpMessagesFor(300);  // nothing later may arrive while paused
            const int updates = static_cast<int>(ms / kUpdateMs);
            EXPECT_EQ(canvas.Player().Elements().size(), static_cast<std::size_t>(updates))
                << "camera " << camera << ", " << ms << " ms";
            EXPECT_EQ(canvas.Player().PointerX(), updates * 3) << "camera " << camera << ", " << ms << " ms";
        }
        // Played on from the last position, the board moves on with it.
        graph.Run();
        const DWORD start = GetTickCount();
        while (canvas.Player().Elements().size() < 15 && GetTickCount() - start < 5000)
            replaytest::PumpMessagesFor(10);
        EXPECT_EQ(canvas.Player().Elements().size(), 15u)
            << "camera " << camera << ": played on from 7250 ms";
    }
}

}  // namespace
}  // namespace morvu

namespace morvu {
namespace {

TEST(ReplayDlgTimes, TrackbarStepAndTimeTexts)
{
    struct StepCase {
        std::int64_t latest;
        std::int64_t step;
    };
    // An hour is one position a second; a recording shorter than 3600 units
    // still moves one unit per position.
    for (const StepCase& c : {StepCase{36'000'000'000, 10'000'000}, StepCase{6'000'000'000, 1'666'666},
                              StepCase{3599, 1}, StepCase{0, 1}})
        EXPECT_EQ(CReplayDlg::StepFor(0, c.latest), c.step) << c.latest;
    EXPECT_EQ(CReplayDlg::FormatMediaTime(37'234'560'000, true), "01:02:03 456");
    EXPECT_EQ(CReplayDlg::FormatMediaTime(37'234'560'000, false), "01:02:03");
    EXPECT_EQ(CReplayDlg::FormatMediaTime(0, true), "00:00:00   0");
}

}  // namespace
}  // namespace morvu
