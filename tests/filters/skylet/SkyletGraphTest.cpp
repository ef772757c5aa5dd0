// The registered renderer filter in Wine's filter graph: Render of a screen
// pin picks it by merit; recorded samples decode into a real viewer window;
// the sinks see board events, keep-alives and preroll flags as the source
// sent them. Screenshots go to test-output/filters/.
#include "remote/display/CAvDispWin.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "../../remote/WindowPixels.h"
#include "RecordedScreen.h"
#include "ScreenSampleSource.h"
#include "filters/skylet/IAvDataSink.h"
#include "filters/skylet/IAvRendererControl.h"
#include "filters/skylet/SkyletIds.h"
#include "platform/dshow/DShowApi.h"
#include "platform/ui/ComPtr.h"
#include "tests/support/TestOutput.h"

namespace morvu {
namespace {

using tamo::ui::ComPtr;
using testing::RecordedScreen;

// Keeps what the renderer reports so that a test can check it later. The lock is needed because
// the graph may report from its streaming threads while the test thread polls. The getters return
// copies, so a test compares a snapshot that later calls cannot change.
class RecordingSink : public IAvDataSink {
public:
    struct Data {
        std::vector<std::uint8_t> bytes;
        bool preroll;
    };
    void OnData(const void* data, int length, bool preroll) override
    {
        std::lock_guard hold(m_lock);
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        // The bytes are copied, so the record does not depend on the sample's buffer after this
        // call returns.
        m_data.push_back({{bytes, bytes + length}, preroll});
    }
    void OnSampleRendered() override
    {
        std::lock_guard hold(m_lock);
        ++m_rendered;
    }
    void OnControl(bool preroll) override
    {
        std::lock_guard hold(m_lock);
        m_controls.push_back(preroll);
    }
    std::vector<Data> DataSamples()
    {
        std::lock_guard hold(m_lock);
        return m_data;
    }
    std::vector<bool> Controls()
    {
        std::lock_guard hold(m_lock);
        return m_controls;
    }
    int Rendered()
    {
        std::lock_guard hold(m_lock);
        return m_rendered;
    }

private:
    std::mutex m_lock;
    std::vector<Data> m_data;
    std::vector<bool> m_controls;
    int m_rendered = 0;
};

// The eight colours of the 8-bit true-colour format with full components:
// every conversion to the screen's format agrees on them exactly.
struct Swatch {
    std::uint8_t pixel;
    std::uint32_t rgb;
};
// Red sits in the low three bits, green in the next three and blue in the top two. So 0x07 is full
// red and 0x38 full green, and both together, 0x3F, give yellow, 0xFFFF00.
constexpr Swatch kSwatches[] = {{0x00, 0x000000}, {0x07, 0xFF0000}, {0x38, 0x00FF00}, {0xC0, 0x0000FF},
                                {0x3F, 0xFFFF00}, {0xC7, 0xFF00FF}, {0xF8, 0x00FFFF}, {0xFF, 0xFFFFFF}};

std::uint32_t RgbOf(std::uint8_t pixel)
{
    for (const Swatch& s : kSwatches) {
        if (s.pixel == pixel)
            return s.rgb;
    }
    // A pixel outside the table gets a colour that no swatch has, so a comparison against a swatch
    // colour fails instead of passing by chance.
    return 0xDEADBE;
}

// Holds the graph and the interfaces that Build finds in it. A test that needs a graph calls Build
// first and sets the display and the sinks before it pauses or runs the graph.
class SkyletGraph : public ::testing::Test {
protected:
    // The start-up tests register a stand-in library under the same class id
    // between the registration test and this one: register the real one again.
    static void SetUpTestSuite()
    {
        HMODULE library = LoadLibraryW(TAMO_SKYLET_FILTER);
        ASSERT_NE(library, nullptr);
        using Entry = HRESULT(STDAPICALLTYPE*)();
        const auto enter =
            reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(library, "DllRegisterServer")));
        ASSERT_NE(enter, nullptr);
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        EXPECT_EQ(enter(), S_OK);
        // The registration stays behind after COM and the library handle are given up. The tests
        // set up COM again for themselves in SetUp.
        CoUninitialize();
        FreeLibrary(library);
    }

    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
    void TearDown() override
    {
        // Streaming stops before the references go. The pointer is null in a test that never
        // called Build.
        if (control)
            control->Stop();
        filter.Reset();
        control.Reset();
        builder.Reset();
        CoUninitialize();
    }

    // Builds the graph: the source's pin rendered by whatever the graph picks.
    void Build(std::vector<ScreenSamplePlan> samples)
    {
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(builder.ReleaseAndGetAddressOf())),
                  S_OK);
        control = builder.As<IMediaControl>(IID_IMediaControl);
        ComPtr<IBaseFilter> source;
        source.Attach(CScreenSampleSource::Create(std::move(samples)));
        ASSERT_EQ(builder->AddFilter(source.Get(), L"Screen source"), S_OK);
        ComPtr<IEnumPins> pins;
        source->EnumPins(pins.ReleaseAndGetAddressOf());
        ComPtr<IPin> out;
        // The source has a single pin, so the first one listed is the output to render.
        ASSERT_EQ(pins->Next(1, out.ReleaseAndGetAddressOf(), nullptr), S_OK);
        ASSERT_EQ(builder->Render(out.Get()), S_OK);

        ComPtr<IEnumFilters> filters;
        builder->EnumFilters(filters.ReleaseAndGetAddressOf());
        ComPtr<IBaseFilter> each;
        // Looks at each filter in the graph, because Render does not say which ones it added. The
        // renderer is found in two ways, by its control interface and by its class id, and both
        // must succeed below.
        while (filters->Next(1, each.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
            if (auto found = each.As<IAvRendererControl>(skylet::IID_IAvRendererControl))
                rendererControl = found;
            CLSID classId = GUID_NULL;
            each->GetClassID(&classId);
            if (classId == skylet::kFilterClassId)
                filter = each;
        }
        ASSERT_TRUE(filter) << "the graph did not pick the renderer filter";
        ASSERT_TRUE(rendererControl);
    }

    static std::vector<ScreenSamplePlan> Specs(const RecordedScreen& screen)
    {
        // Samples start without preroll; a test sets the flag by index on the returned list, which
        // matches the recording's order.
        std::vector<ScreenSamplePlan> specs;
        for (const auto& s : screen.Samples())
            specs.push_back({s.bytes, false});
        return specs;
    }

    // Checks the condition before the clock, so a condition that already holds succeeds whatever
    // the timeout. Messages are pumped between checks because the viewer window belongs to this
    // thread and needs them to paint. The unsigned subtraction also works when the tick count
    // wraps: from 0xFFFFFFF0 to 0x10 gives 32 ms.
    template <class Done>
    static bool PumpUntil(Done done, DWORD timeoutMs = 5000)
    {
        const DWORD start = GetTickCount();
        while (!done()) {
            if (GetTickCount() - start > timeoutMs)
                return false;
            test::PumpMessages(20);
        }
        return true;
    }

    ComPtr<IGraphBuilder> builder;
    ComPtr<IMediaControl> control;
    ComPtr<IBaseFilter> filter;
    ComPtr<IAvRendererControl> rendererControl;
};

TEST_F(SkyletGraph, CreatedByClassIdItAcceptsOnlyTheScreenStream)
{
    ComPtr<IBaseFilter> created;
    ASSERT_EQ(CoCreateInstance(skylet::kFilterClassId, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(created.ReleaseAndGetAddressOf())),
              S_OK);
    // This local hides the fixture's member of the same name, which stays null, so TearDown finds
    // no graph to stop.
    auto control = created.As<IAvRendererControl>(skylet::IID_IAvRendererControl);
    ASSERT_TRUE(control);
    EXPECT_EQ(control->Reserved1(0), S_OK);
    EXPECT_EQ(control->SetDisplay(0), S_OK);

    ComPtr<IEnumPins> pins;
    created->EnumPins(pins.ReleaseAndGetAddressOf());
    ComPtr<IPin> in;
    ASSERT_EQ(pins->Next(1, in.ReleaseAndGetAddressOf(), nullptr), S_OK);
    AM_MEDIA_TYPE type{};
    type.majortype = skylet::kScreenMajorType;
    type.subtype = GUID_NULL;  // any subtype
    EXPECT_EQ(in->QueryAccept(&type), S_OK);
    // Only the major type changes between the two calls, so the refusal can come from nothing
    // else.
    type.majortype = MEDIATYPE_Video;
    EXPECT_NE(in->QueryAccept(&type), S_OK);
}

// Mixes screen updates, pointer events and a keep-alive in one recording. The window must end up
// equal to the recorder's own frame, pixel by pixel, while the data sink must receive just the two
// pointer samples.
TEST_F(SkyletGraph, DecodesTheRecordingIntoAViewerWindow)
{
    constexpr int kWidth = 64;
    constexpr int kHeight = 48;
    RecordedScreen screen(kWidth, kHeight);
    screen.Solid(0, 0, kWidth, kHeight, 0xC0);
    screen.Flush();
    screen.Pointer(10, 12);
    screen.Solid(8, 8, 24, 16, 0x07);
    screen.Solid(40, 4, 20, 30, 0x38);
    screen.Flush();
    screen.KeepAlive();
    screen.Solid(0, 36, 64, 12, 0xFF);
    screen.Solid(30, 20, 6, 6, 0xC7);
    screen.Flush();
    screen.Pointer(20, 22);
    std::vector<ScreenSamplePlan> specs = Specs(screen);
    specs[1].preroll = true;  // the first board-event sample, as after a seek

    Build(specs);
    HWND host = CreateWindowExW(0, L"STATIC", L"skylet viewer", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight,
                                nullptr, nullptr, nullptr, nullptr);
    auto window = std::make_unique<CAvDispWin>();
    // Without scaling, one frame pixel is one window pixel, which the exact comparison below
    // relies on.
    window->SetScaleToWindow(false);
    ASSERT_NE(window->Create(host, RECT{0, 0, kWidth, kHeight}, L"display"), nullptr);
    RecordingSink sink;
    // The display and the sink are passed as integers holding pointers. Both are set before Run,
    // so that no early sample is missed.
    ASSERT_EQ(rendererControl->SetDisplay(reinterpret_cast<LONG_PTR>(window.get())), S_OK);
    ASSERT_EQ(rendererControl->SetDataSink(reinterpret_cast<LONG_PTR>(&sink)), S_OK);
    ASSERT_TRUE(SUCCEEDED(control->Run()));

    auto shows = [&] {
        // Repaints at once, so the capture shows what has been decoded so far and not an older
        // painting.
        RedrawWindow(window->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        const test::WindowPixels shot = test::CaptureClient(window->Handle());
        if (shot.width != kWidth || shot.height != kHeight)
            return false;
        // The frame is stored row by row: pixel (3, 2) is at 2 * 64 + 3 = 131.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (shot.At(x, y) != RgbOf(screen.Frame()[y * kWidth + x]))
                    return false;
        return true;
    };
    const bool shown = PumpUntil(shows);
    // Saved before the result is checked, so a failed run leaves a picture too.
    tamo::test::SaveWindowPng(window->Handle(), tamo::test::OutputPath(L"skylet-viewer.png"));
    EXPECT_TRUE(shown);
    EXPECT_TRUE(PumpUntil([&] { return sink.DataSamples().size() == 2; }));
    // Stopped before the final count, so that the list read below no longer grows.
    control->Stop();

    const auto data = sink.DataSamples();
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data[0].bytes, screen.Samples()[1].bytes);  // whole sample, header word included
    EXPECT_TRUE(data[0].preroll);
    EXPECT_EQ(data[1].bytes, screen.Samples().back().bytes);
    EXPECT_FALSE(data[1].preroll);
    EXPECT_TRUE(sink.Controls().empty());  // registered as data sink only

    // The renderer lets go of the display before the window behind it is destroyed.
    rendererControl->SetDisplay(0);
    window->DestroyWindow();
    DestroyWindow(host);
}

// The list is a preroll pointer event, a preroll keep-alive and an ordinary pointer event. While
// paused, the first two must pass straight through, and the third is reported as rendered but its
// data is held back. Run then releases that data.
TEST_F(SkyletGraph, PausedGraphRendersPrerollAtOnceAndReportsTheFirstOtherSample)
{
    RecordedScreen screen(16, 16);
    screen.Pointer(1, 1);
    screen.KeepAlive();
    screen.Pointer(2, 2);
    std::vector<ScreenSamplePlan> specs = Specs(screen);
    specs[0].preroll = true;
    specs[1].preroll = true;
    Build(specs);
    RecordingSink sink;
    // One sink takes both roles here, so the keep-alive shows up in Controls, unlike in the test
    // above.
    rendererControl->SetDataAndControlSink(reinterpret_cast<LONG_PTR>(&sink));

    control->Pause();
    // Waiting for the rendered count means the third sample has reached the renderer, so the check
    // that its data is still missing has something to prove.
    ASSERT_TRUE(PumpUntil([&] { return sink.Rendered() == 1 && sink.Controls().size() == 1; }));
    // The sample shown while paused waits for Run.
    EXPECT_EQ(sink.DataSamples().size(), 1u);
    EXPECT_EQ(sink.Controls(), std::vector<bool>{true});

    ASSERT_TRUE(SUCCEEDED(control->Run()));
    ASSERT_TRUE(PumpUntil([&] { return sink.DataSamples().size() == 2; }));
    const auto data = sink.DataSamples();
    EXPECT_TRUE(data[0].preroll);
    EXPECT_FALSE(data[1].preroll);
    // Releasing the held sample must not report it as rendered a second time.
    EXPECT_EQ(sink.Rendered(), 1);
}

}  // namespace
}  // namespace morvu
