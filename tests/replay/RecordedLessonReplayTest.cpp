// A lesson recorded by the recorder's kernel from a real screen server (the
// recorder's lesson test leaves it, and a picture of the display as it was
// at the end, in the recorder's test output) replayed through the replay
// graph and canvas wired as the replay dialog wires them: played from its
// last seconds to the end, the canvas holds the screen as it was when
// recording stopped.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/image/GdiImage.h"
#include "platform/image/Image.h"
#include "platform/image/ImageCodec.h"
#include "platform/ui/AppModule.h"
#include "platform/ui/ComPtr.h"
#include "platform/ui/WindowImpl.h"
#include "replay/canvas/CReplayCanvas.h"
#include "replay/graph/CReplayGraph.h"
#include "tests/replay/ReplayFilters.h"

namespace morvu {
namespace {

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
// After the last change of the screen.
constexpr std::int64_t kBeforeEnd100ns = 15'000'000;
constexpr DWORD kWaitMs = 10000;

// Stands in for the replay dialog that owns the canvas.
class Owner : public tamo::ui::WindowImpl {
public:
    Owner() : WindowImpl({L"TamoLessonReplayOwner"}) { Create(nullptr, RECT{0, 0, 10, 10}, L"", WS_POPUP); }
};

// The recorded screen as the canvas paints it, 0x00RRGGBB.
tamo::image::Image RecordedScreen(CReplayCanvas& canvas)
{
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, kScreenWidth, kScreenHeight);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    const RECT all{0, 0, kScreenWidth, kScreenHeight};
    canvas.Paint(memory, all);
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    tamo::image::Image image = tamo::image::ImageFromBitmap(bitmap);
    DeleteObject(bitmap);
    return image;
}

// The replay shows the screen in the client's 16-bit format: each channel
// within one step of five or six bits.
bool Near(std::uint32_t a, std::uint32_t b)
{
    for (const int shift : {0, 8, 16}) {
        const int difference = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (difference > 8 || difference < -8)
            return false;
    }
    return true;
}

TEST(RecordedLessonReplay, PlayedToItsEndShowsTheLastScreen)
{
    const std::filesystem::path folder = TAMO_RECORDER_OUTPUT;
    const std::filesystem::path lesson = folder / "kernel-lesson.rvz";
    const std::filesystem::path screenAtEnd = folder / "kernel-lesson-screen-end.png";
    ASSERT_TRUE(std::filesystem::exists(lesson) && std::filesystem::exists(screenAtEnd))
        << "the recorder's lesson test leaves the lesson and its last screen";
    replaytest::RegisterReplayFilters();
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    if (!tamo::ui::AppModule::Instance().GetModuleInstance())
        tamo::ui::AppModule::Instance().Init(GetModuleHandleW(nullptr));
    {
        Owner owner;
        CReplayCanvas canvas;
        CReplayGraph graph;  // after the canvas: destroyed before it
        ASSERT_TRUE(canvas.Create(owner.Handle()));
        canvas.Move(0, 0, kScreenWidth, kScreenHeight);
        canvas.Show(SW_SHOWNOACTIVATE);
        graph.Open(lesson.wstring());
        ASSERT_TRUE(graph.IsBuilt());
        tamo::ui::ComPtr<IAvRendererControl> renderer;
        graph.GetRendererControl(renderer.ReleaseAndGetAddressOf());
        ASSERT_TRUE(renderer) << "the screen stream went to the remote-screen renderer";
        renderer->SetDisplay(reinterpret_cast<LONG_PTR>(static_cast<CAvDispWin*>(&canvas)));
        renderer->SetDataSink(reinterpret_cast<LONG_PTR>(static_cast<IAvDataSink*>(&canvas)));
        canvas.ResetScreen();
        EXPECT_GE(graph.GetLatest() - graph.GetEarliest(), 90'000'000) << "a ten-second lesson";

        // Played from its last seconds to the end, as the End mark's loop does.
        std::atomic<bool> ended{false};
        graph.SetStatusHandler([&](WMT_STATUS status) {
            if (status == WMT_EOF)
                ended = true;
        });
        canvas.PrepareSeek();
        graph.Pause();
        graph.SetPosition(graph.GetLatest() - kBeforeEnd100ns);
        graph.Run();
        const DWORD start = GetTickCount();
        while (!ended && GetTickCount() - start < kWaitMs)
            replaytest::PumpMessagesFor(20);
        ASSERT_TRUE(ended) << "played to the end";
        replaytest::PumpMessagesFor(300);  // the last samples' window work

        const tamo::image::Image shown = RecordedScreen(canvas);
        const tamo::image::Image expected = tamo::image::LoadImageFile(screenAtEnd);
        ASSERT_EQ(expected.Width(), kScreenWidth);
        ASSERT_EQ(expected.Height(), kScreenHeight);
        int differing = 0;
        for (int y = 0; y < kScreenHeight; ++y)
            for (int x = 0; x < kScreenWidth; ++x)
                differing += !Near(shown.PixelAt(x, y), expected.PixelAt(x, y));
        EXPECT_EQ(differing, 0) << "pixels differing from the screen at the end of the lesson";
    }
    CoUninitialize();
}

}  // namespace
}  // namespace morvu
