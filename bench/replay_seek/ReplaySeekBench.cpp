// replay_seek_bench [ROUNDS]: seeking in a 90-minute lesson. A generated
// recording (a small screen changed every 10 s, a board element and a
// pointer move with each change, a key point every 5 s) is opened with the
// replay graph and canvas wired as the replay dialog wires them; each round
// seeks to several positions, and a seek counts until the canvas has shown a
// rendered sample and holds the board of that position (its elements and
// pointer). The median after a warm-up is printed beside the 0.5 s goal.
// Run under Wine on a display, with scripts/wine-env started for the build:
//     scripts/wine-run build/x64/bench/replay_seek/replay_seek_bench.exe [ROUNDS]
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "uikit/resource/ResourceIds.h"
#include "bench/common/BenchTiming.h"
#include "board/stream/CApException.h"
#include "platform/ui/AppModule.h"
#include "platform/ui/ComPtr.h"
#include "platform/ui/WindowImpl.h"
#include "replay/canvas/CReplayCanvas.h"
#include "replay/graph/CReplayGraph.h"
#include "tests/tools/recording/RecordingGenerator.h"

namespace {

constexpr std::uint32_t kLengthMs = 90 * 60 * 1000;
constexpr std::uint32_t kUpdateMs = 10000;
constexpr std::uint32_t kKeyPointMs = 5000;
constexpr std::int64_t k100nsPerMs = 10000;
constexpr DWORD kGiveUpMs = 10000;
constexpr double kGoalSeconds = 0.5;
// Between two screen changes and off the key points, so the position's
// board is unambiguous; early, middle, late, and back again.
constexpr std::uint32_t kSeekMs[] = {83 * 60 * 1000 + 2500, 12 * 60 * 1000 + 7500, 47 * 60 * 1000 + 2500,
                                     89 * 60 * 1000 + 7500, 1 * 60 * 1000 + 2500,  65 * 60 * 1000 + 7500};

bool RegisterLibrary(const wchar_t* library)
{
    HMODULE module = LoadLibraryW(library);
    if (!module)
        return false;
    using Entry = HRESULT(STDAPICALLTYPE*)();
    const auto enter =
        reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, "DllRegisterServer")));
    const bool done = enter && SUCCEEDED(enter());
    FreeLibrary(module);
    return done;
}

// Counts the rendered samples the canvas reports to its owner, the dialog.
class Owner : public tamo::ui::WindowImpl {
public:
    Owner() : WindowImpl({L"TamoSeekBenchOwner"})
    {
        Messages().OnMessage(WM_REPLAY_RENDERED, [this](tamo::ui::Message&) {
            ++rendered;
            return 0;
        });
        Create(nullptr, RECT{0, 0, 10, 10}, L"", WS_POPUP);
    }
    unsigned rendered = 0;
};

void Pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool ShowsPosition(const morvu::CBoardEventPlayer& player, std::uint32_t ms)
{
    const int changes = static_cast<int>(ms / kUpdateMs);
    if (player.Elements().size() != static_cast<std::size_t>(changes))
        return false;
    // A key point's page reset does not carry the pointer: only a move after
    // the position's key point is replayed by the seek.
    const bool movedSinceKeyPoint = changes * kUpdateMs >= ms / kKeyPointMs * kKeyPointMs;
    return !movedSinceKeyPoint || (player.PointerX() == changes * 3 && player.PointerY() == changes * 2);
}

struct Replay {
    Owner owner;
    morvu::CReplayCanvas canvas;
    morvu::CReplayGraph graph;  // after the canvas: destroyed before it
};

// As the dialog seeks: the canvas forgets what is in flight, the graph is
// paused and moved; then the window thread plays what arrives.
bool Seek(Replay& replay, std::uint32_t ms)
{
    const unsigned renderedBefore = replay.owner.rendered;
    replay.canvas.PrepareSeek();
    replay.graph.Pause();
    replay.graph.SetPosition(static_cast<std::int64_t>(ms) * k100nsPerMs);
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < kGiveUpMs) {
        Pump();
        if (replay.owner.rendered != renderedBefore && ShowsPosition(replay.canvas.Player(), ms))
            return true;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    }
    std::fprintf(stderr, "replay_seek_bench: %u ms: %zu elements, pointer %d, %u rendered\n", ms,
                 replay.canvas.Player().Elements().size(), replay.canvas.Player().PointerX(),
                 replay.owner.rendered - renderedBefore);
    return false;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const int rounds = argc > 1 ? std::max(1, _wtoi(argv[1])) : 5;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    tamo::ui::AppModule::Instance().Init(GetModuleHandleW(nullptr));
    for (const wchar_t* library : {TAMO_STREAMREADER_FILTER, TAMO_SKYLET_FILTER, TAMO_COLORCONVERT_FILTER}) {
        if (!RegisterLibrary(library)) {
            std::fprintf(stderr, "replay_seek_bench: cannot register %ls\n", library);
            return 1;
        }
    }
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "tamo-seek-bench.RVZ";
    int result = 0;
    try {
        recgen::RecordingPlan plan;
        plan.lengthMs = kLengthMs;
        plan.audio = false;
        plan.screenWidth = 320;
        plan.screenHeight = 240;
        plan.screenUpdateMs = kUpdateMs;
        plan.keyPointsMs.clear();
        for (std::uint32_t ms = 0; ms < kLengthMs; ms += kKeyPointMs)
            plan.keyPointsMs.push_back(ms);
        recgen::WriteRecording(plan, path.string());
        std::printf("recording: %llu bytes, 90 minutes\n",
                    static_cast<unsigned long long>(std::filesystem::file_size(path)));

        Replay replay;
        if (!replay.canvas.Create(replay.owner.Handle()))
            throw std::runtime_error("cannot create the replay canvas");
        replay.canvas.Move(0, 0, 640, 480);
        replay.canvas.Show(SW_SHOWNOACTIVATE);
        replay.graph.Open(path.wstring());
        tamo::ui::ComPtr<morvu::IAvRendererControl> renderer;
        replay.graph.GetRendererControl(renderer.ReleaseAndGetAddressOf());
        if (!renderer)
            throw std::runtime_error("the graph has no screen renderer");
        renderer->SetDisplay(reinterpret_cast<LONG_PTR>(static_cast<morvu::CAvDispWin*>(&replay.canvas)));
        renderer->SetDataSink(reinterpret_cast<LONG_PTR>(static_cast<morvu::IAvDataSink*>(&replay.canvas)));
        replay.canvas.ResetScreen();
        Pump();

        bool failed = false;
        const bench::Timing seek = bench::MedianOfRuns(rounds, [&] {
            for (const std::uint32_t ms : kSeekMs)
                failed = !Seek(replay, ms) || failed;
        });
        if (failed)
            throw std::runtime_error("a seek did not show its position");
        constexpr double kSeeks = sizeof kSeekMs / sizeof kSeekMs[0];
        std::printf(
            "seek in a 90-minute recording until the position's screen and board are shown: "
            "wall %.3f ms, cpu %.3f ms per seek; goal: under %.0f ms%s\n",
            seek.wallSeconds / kSeeks * 1e3, seek.cpuSeconds / kSeeks * 1e3, kGoalSeconds * 1e3,
            seek.wallSeconds / kSeeks < kGoalSeconds ? "" : " (MISSED)");
    } catch (const CApException& e) {
        std::fprintf(stderr, "replay_seek_bench: replay error %d\n", e.code);
        result = 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "replay_seek_bench: %s\n", e.what());
        result = 1;
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    CoUninitialize();
    return result;
}
