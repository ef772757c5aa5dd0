// The registered reader library in Wine's filter graph, as the replay builds
// it: created by class id, opened through its control interface, the screen
// pin rendered by whatever the graph picks (the registered renderer filter),
// sound and camera into null renderers. Runs to completion, pauses and runs,
// seeks through the graph with the samples before the target as preroll,
// and opens damaged recordings without harm.
// Before the DirectShow headers, whose windowsx.h macros clash with its names.
#include "remote/display/CAvDispWin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "TestRecording.h"
#include "filters/skylet/IAvDataSink.h"
#include "filters/skylet/IAvRendererControl.h"
#include "filters/skylet/SkyletIds.h"
#include "filters/streamreader/IStreamReaderControl.h"
#include "filters/streamreader/StreamReaderIds.h"
#include "platform/dshow/DShowApi.h"
#include "platform/ui/ComPtr.h"
#include "tests/tools/recording/RecordingGenerator.h"

EXTERN_C const CLSID CLSID_NullRenderer;

namespace morvu {
namespace {

using tamo::ui::ComPtr;
using testing::BoardSample;
using testing::TestRecording;

// Keeps a copy of what the renderer filter hands over, so a test can compare it later. The test
// thread polls Samples() while the graph is still delivering, so both sides go through m_lock.
class BoardSink : public IAvDataSink {
public:
    struct Data {
        std::vector<std::uint8_t> bytes;
        bool preroll;
    };
    void OnData(const void* data, int length, bool preroll) override
    {
        std::lock_guard hold(m_lock);
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        m_data.push_back({{bytes, bytes + length}, preroll});
    }
    void OnSampleRendered() override {}
    void OnControl(bool) override {}
    // Returns a copy made under the lock: a caller can walk it while further samples arrive, but
    // has to call again to see them.
    std::vector<Data> Samples()
    {
        std::lock_guard hold(m_lock);
        return m_data;
    }
    void Clear()
    {
        std::lock_guard hold(m_lock);
        m_data.clear();
    }

private:
    std::mutex m_lock;
    std::vector<Data> m_data;
};

// Calls the library's own DllRegisterServer, so that CoCreateInstance then finds it by class id. A
// failed ASSERT returns from this helper only and marks the test as failed.
void Register(const wchar_t* library)
{
    HMODULE module = LoadLibraryW(library);
    ASSERT_NE(module, nullptr);
    using Entry = HRESULT(STDAPICALLTYPE*)();
    const auto enter =
        reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, "DllRegisterServer")));
    ASSERT_NE(enter, nullptr);
    EXPECT_EQ(enter(), S_OK);
    FreeLibrary(module);
}

// Asks `done` before it looks at the clock, so a condition that already holds succeeds even with a
// timeout of 0. Between checks it dispatches this thread's window messages, since windows created
// here get theirs only if the thread pumps.
template <class Done>
bool PumpUntil(Done done, DWORD timeoutMs = 10000)
{
    const DWORD start = GetTickCount();
    while (!done()) {
        // Unsigned subtraction gives the right elapsed time even when the tick count wraps to 0
        // during the wait.
        if (GetTickCount() - start > timeoutMs)
            return false;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        Sleep(10);
    }
    return true;
}

// Whether the filter mapper lists our filter by name among the sources of
// video at `minimumMerit` or more.
bool ListedAsVideoSource(DWORD minimumMerit)
{
    ComPtr<IFilterMapper2> mapper;
    if (CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                         reinterpret_cast<void**>(mapper.ReleaseAndGetAddressOf())) != S_OK)
        return false;
    // One pair of major type and subtype, hence the count of 1 in the call below; the null subtype
    // matches any kind of video. The flags ask for an output pin and do not require an input,
    // which is what makes it a search for sources.
    const GUID types[] = {MEDIATYPE_Video, GUID_NULL};
    ComPtr<IEnumMoniker> found;
    if (mapper->EnumMatchingFilters(found.ReleaseAndGetAddressOf(), 0, FALSE, minimumMerit, FALSE, 0, nullptr,
                                    nullptr, nullptr, FALSE, TRUE, 1, types, nullptr, nullptr) != S_OK)
        return false;
    ComPtr<IMoniker> moniker;
    while (found->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        ComPtr<IPropertyBag> bag;
        if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag,
                                          reinterpret_cast<void**>(bag.ReleaseAndGetAddressOf()))))
            continue;
        VARIANT name;
        VariantInit(&name);
        // The name is compared before VariantClear, which frees the string. Reading `name.bstrVal`
        // after that would touch released memory.
        const bool ours = SUCCEEDED(bag->Read(L"FriendlyName", &name, nullptr)) && name.vt == VT_BSTR &&
                          std::wstring(name.bstrVal) == streamreader::kFilterName;
        VariantClear(&name);
        if (ours)
            return true;
    }
    return false;
}

// Each test gets its own COM initialisation and, through Build, its own graph, while the recording
// is written once for the suite and only read. The order is Build, then optionally SetDisplay,
// then Run, Pause or seeks; TearDown stops the graph and lets go of it.
class StreamReaderGraph : public ::testing::Test {
protected:
    // The start-up tests register stand-in libraries under these class ids:
    // register the real ones again.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        Register(TAMO_STREAMREADER_FILTER);
        Register(TAMO_SKYLET_FILTER);
        CoUninitialize();
        s_recording = TestRecording::Write("streamreader-graph.asf");
    }

    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
    // The interfaces are released here and not left to the destructors, because the fixture's
    // members are destroyed only after TearDown, when CoUninitialize has already run. Stopping
    // comes first so that no streaming is under way while the filters go. The null checks serve
    // tests that never call Build.
    void TearDown() override
    {
        if (control)
            control->Stop();
        if (reader)
            reader->SetStatusCallback(nullptr);
        rendererControl.Reset();
        reader.Reset();
        source.Reset();
        control.Reset();
        builder.Reset();
        CoUninitialize();
    }

    // Uses EXPECT because ASSERT cannot return from a function with a result. On failure the
    // pointer comes back empty, so callers test it before use.
    static ComPtr<IBaseFilter> CreateReader()
    {
        ComPtr<IBaseFilter> filter;
        EXPECT_EQ(
            CoCreateInstance(streamreader::kFilterClassId, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void**>(filter.ReleaseAndGetAddressOf())),
            S_OK);
        return filter;
    }

    // Opens the file before anything else touches the reader: the seeking interface is there only
    // with a file open, and the pins are looked up afterwards. The sink goes in last, once the
    // graph has chosen a renderer to give it to.
    void Build(const std::filesystem::path& path)
    {
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(builder.ReleaseAndGetAddressOf())),
                  S_OK);
        control = builder.As<IMediaControl>(IID_IMediaControl);
        source = CreateReader();
        ASSERT_TRUE(source);
        reader = source.As<IStreamReaderControl>(streamreader::IID_IStreamReaderControl);
        ASSERT_TRUE(reader);
        ASSERT_EQ(reader->Open(path.wstring().c_str()), S_OK);
        ASSERT_TRUE(source.As<IMediaSeeking>(IID_IMediaSeeking));
        ASSERT_EQ(builder->AddFilter(source.Get(), L"ASF Reader"), S_OK);
        // In the graph it seeks through its screen pin's renderer only.
        ASSERT_FALSE(source.As<IMediaSeeking>(IID_IMediaSeeking));
        // The pin ids are the stream numbers, 1 for sound and 2 for camera, and double as the null
        // renderers' names in the graph. Both filters must be in the graph before ConnectDirect,
        // which joins exactly these two pins and puts no other filter between them.
        for (const wchar_t* id : {L"1", L"2"}) {
            ComPtr<IPin> out;
            ASSERT_EQ(source->FindPin(id, out.ReleaseAndGetAddressOf()), S_OK);
            ComPtr<IBaseFilter> null;
            ASSERT_EQ(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                       reinterpret_cast<void**>(null.ReleaseAndGetAddressOf())),
                      S_OK);
            ASSERT_EQ(builder->AddFilter(null.Get(), id), S_OK);
            ComPtr<IEnumPins> pins;
            null->EnumPins(pins.ReleaseAndGetAddressOf());
            ComPtr<IPin> in;
            ASSERT_EQ(pins->Next(1, in.ReleaseAndGetAddressOf(), nullptr), S_OK);
            ASSERT_EQ(builder->ConnectDirect(out.Get(), in.Get(), nullptr), S_OK);
        }
        ComPtr<IPin> screen;
        ASSERT_EQ(source->FindPin(L"3", screen.ReleaseAndGetAddressOf()), S_OK);
        // Rendered after the other two pins: a null renderer with its input still free could be
        // taken for the screen stream, since Render also considers filters already in the graph.
        ASSERT_EQ(builder->Render(screen.Get()), S_OK);
        ComPtr<IPin> connected;
        ASSERT_EQ(screen->ConnectedTo(connected.ReleaseAndGetAddressOf()), S_OK);
        PIN_INFO info{};
        connected->QueryPinInfo(&info);
        ComPtr<IBaseFilter> renderer;
        // QueryPinInfo returns the filter with a reference added. Attach takes that reference over
        // without adding another, so the count stays balanced.
        renderer.Attach(info.pFilter);
        rendererControl = renderer.As<IAvRendererControl>(skylet::IID_IAvRendererControl);
        ASSERT_TRUE(rendererControl) << "the graph did not pick the renderer filter";
        // The sink travels as a bare address with no reference count. It has to stay alive until
        // the renderer is released, which TearDown does while the fixture still exists.
        ASSERT_EQ(rendererControl->SetDataSink(reinterpret_cast<LONG_PTR>(&sink)), S_OK);
    }

    // Runs the graph until it reports completion; events of earlier runs are
    // dropped first.
    bool RunToCompletion()
    {
        auto events = builder.As<IMediaEvent>(IID_IMediaEvent);
        long code = 0;
        LONG_PTR first = 0;
        LONG_PTR second = 0;
        // Emptied before Run, not after: a leftover EC_COMPLETE would end the wait at once, and
        // draining later could swallow the completion of this run. The timeout of 0 makes GetEvent
        // return as soon as the queue is empty.
        while (events->GetEvent(&code, &first, &second, 0) == S_OK)
            events->FreeEventParams(code, first, second);
        if (FAILED(control->Run()))
            return false;
        const DWORD start = GetTickCount();
        // GetEvent waits at most 100 ms at a time, so the 20 s limit is checked even when no
        // events come. Events other than EC_COMPLETE are freed and passed over, so playback that
        // breaks off shows as false after the limit. Completion does not stop the graph; that is
        // left to the caller.
        while (GetTickCount() - start < 20000) {
            if (events->GetEvent(&code, &first, &second, 100) != S_OK)
                continue;
            events->FreeEventParams(code, first, second);
            if (code == EC_COMPLETE)
                return true;
        }
        return false;
    }

    static inline TestRecording s_recording;
    // Declared before the interface pointers and therefore destroyed after them.
    BoardSink sink;
    ComPtr<IGraphBuilder> builder;
    ComPtr<IMediaControl> control;
    ComPtr<IBaseFilter> source;
    ComPtr<IStreamReaderControl> reader;
    ComPtr<IAvRendererControl> rendererControl;
};

TEST_F(StreamReaderGraph, CreatedByClassIdItCarriesTheVersionAndFailsFastOnAMissingFile)
{
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(TAMO_STREAMREADER_FILTER, &handle);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(TAMO_STREAMREADER_FILTER, 0, size, block.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // The high and low words of each half are the four parts of the version: 0x00010000 is 1.0 and
    // 81 is 0.81, together 1.0.0.81. `fixed` points into `block`, which must outlive it.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 81u);

    // Registered with its own merit: never picked by the graph on its own.
    EXPECT_TRUE(ListedAsVideoSource(streamreader::kFilterMerit));
    // Together the two calls pin the merit exactly: listed at kFilterMerit, gone one above it. The
    // first also shows that the mapper query works, as a failed query would return false too.
    EXPECT_FALSE(ListedAsVideoSource(streamreader::kFilterMerit + 1));

    ComPtr<IBaseFilter> filter = CreateReader();
    ASSERT_TRUE(filter);
    // Hides the fixture's `control`: this one is the reader's own interface, and the graph's stays
    // null, so TearDown has nothing to stop.
    auto control = filter.As<IStreamReaderControl>(streamreader::IID_IStreamReaderControl);
    ASSERT_TRUE(control);
    EXPECT_FALSE(filter.As<IMediaSeeking>(IID_IMediaSeeking));  // no duration before a file is open
    const DWORD start = GetTickCount();
    EXPECT_TRUE(FAILED(control->Open(L"Z:\\no\\such\\lesson.asf")));
    EXPECT_LT(GetTickCount() - start, 2000u);
}

TEST_F(StreamReaderGraph, RunsTheRecordingToCompletionAgainAfterAStop)
{
    Build(s_recording.path);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        sink.Clear();
        ASSERT_TRUE(RunToCompletion());
        const auto samples = sink.Samples();
        // The recording's screen chunks do not reach the sink, only the board events do: one for
        // each of the steps 1 to 19, so 19 samples.
        ASSERT_EQ(samples.size(), s_recording.boardSamples.size());
        for (size_t i = 0; i < samples.size(); ++i) {
            EXPECT_EQ(samples[i].bytes, s_recording.boardSamples[i].bytes) << i;
            EXPECT_FALSE(samples[i].preroll) << i;
        }
        // Played again from the start, as the replay's stop and play do.
        ASSERT_TRUE(SUCCEEDED(control->Stop()));
        auto seeking = builder.As<IMediaSeeking>(IID_IMediaSeeking);
        // Position 0 is absolute; the stop position is left as it is, so its pointer may be null.
        // The second round then has to deliver the same 19 samples, again without preroll.
        LONGLONG start = 0;
        ASSERT_TRUE(SUCCEEDED(seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr,
                                                    AM_SEEKING_NoPositioning)));
    }
}

TEST_F(StreamReaderGraph, PausesRunsAndSeeksWithPreroll)
{
    Build(s_recording.path);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    ASSERT_TRUE(PumpUntil([&] { return sink.Samples().size() >= 3; }));
    ASSERT_TRUE(SUCCEEDED(control->Pause()));
    // Gives samples already on their way when Pause returned time to arrive, so the count taken
    // next is a settled one.
    Sleep(300);
    const size_t whilePaused = sink.Samples().size();
    Sleep(500);
    EXPECT_EQ(sink.Samples().size(), whilePaused);  // nothing moves while paused
    EXPECT_LT(whilePaused, s_recording.boardSamples.size());

    // A graph-level seek while paused, between two clean points.
    auto seeking = builder.As<IMediaSeeking>(IID_IMediaSeeking);
    ASSERT_TRUE(seeking);
    // 12.5 steps, or 12,500,000 units of 100 ns (1.25 s). Clean points lie at steps 5, 10 and 15,
    // so reading has to resume at 10, which is neither the target nor the nearest sample.
    const LONGLONG target = 12 * TestRecording::kStep100ns + TestRecording::kStep100ns / 2;
    LONGLONG position = target;
    // Cleared before the seek, because a paused graph may deliver preroll as soon as the position
    // changes; clearing afterwards could lose it.
    sink.Clear();
    ASSERT_EQ(
        seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
        S_OK);
    ASSERT_TRUE(RunToCompletion());

    const auto samples = sink.Samples();
    std::vector<BoardSample> expected;
    for (const BoardSample& s : s_recording.boardSamples) {
        if (s.time100ns >= 10 * TestRecording::kStep100ns)  // from the clean point before the target
            expected.push_back(s);
    }
    // Only for the failure message: each sample as p or n with its step, so a correct run reads "
    // p10 p11 p12 n13" and on to n19. A letter without a number is a sample that matches nothing
    // in the recording.
    std::string received;
    for (const auto& sample : samples) {
        received += sample.preroll ? " p" : " n";
        for (const BoardSample& b : s_recording.boardSamples)
            if (b.bytes == sample.bytes)
                received += std::to_string(b.time100ns / TestRecording::kStep100ns);
    }
    ASSERT_EQ(samples.size(), expected.size()) << received;
    for (size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(samples[i].bytes, expected[i].bytes) << i;
        // Steps 10, 11 and 12 lie before 12,500,000 and must be marked preroll; 13 to 19 must not.
        // The cast keeps the comparison between unsigned values.
        EXPECT_EQ(samples[i].preroll, expected[i].time100ns < static_cast<std::uint64_t>(target)) << i;
    }
}

TEST_F(StreamReaderGraph, PlaysAGeneratedRecordingOfAllThreeStreams)
{
    recgen::RecordingPlan plan;
    plan.lengthMs = 2000;
    plan.video = true;
    plan.videoCoding = recgen::VideoCoding::Mjpeg;
    plan.screenUpdateMs = 250;
    plan.keyPointsMs = {0, 1000};
    const auto path = std::filesystem::path(TAMO_TEST_OUTPUT) / "streamreader-generated.rvz";
    const recgen::RecordingSummary summary = recgen::WriteRecording(plan, path.string());
    Build(path);
    // The renderer draws the screen chunks into a viewer, as in the replay.
    HWND host = CreateWindowExW(0, L"STATIC", L"replay viewer", WS_POPUP | WS_VISIBLE, 0, 0, plan.screenWidth,
                                plan.screenHeight, nullptr, nullptr, nullptr, nullptr);
    auto viewer = std::make_unique<CAvDispWin>();
    ASSERT_NE(viewer->Create(host, RECT{0, 0, plan.screenWidth, plan.screenHeight}, L"display"), nullptr);
    // Passed as a bare address like the sink, but the viewer belongs to this test body and is gone
    // before TearDown runs. It therefore has to be withdrawn with SetDisplay(0) below.
    ASSERT_EQ(rendererControl->SetDisplay(reinterpret_cast<LONG_PTR>(viewer.get())), S_OK);
    const wchar_t* names[] = {L"audio", L"video", L"skylet"};
    for (int i = 0; i < 3; ++i) {
        ComPtr<IPin> pin;
        ASSERT_EQ(source->FindPin(std::to_wstring(i + 1).c_str(), pin.ReleaseAndGetAddressOf()), S_OK);
        PIN_INFO info{};
        pin->QueryPinInfo(&info);
        // The reference that QueryPinInfo added is dropped by hand here, since only the name is
        // wanted.
        if (info.pFilter)
            info.pFilter->Release();
        EXPECT_STREQ(info.achName, names[i]);
    }
    // Decoded camera frames fit the video pin's buffers.
    ComPtr<IPin> video;
    ASSERT_EQ(source->FindPin(L"2", video.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<IPin> videoInput;
    ASSERT_EQ(video->ConnectedTo(videoInput.ReleaseAndGetAddressOf()), S_OK);
    auto memInput = videoInput.As<IMemInputPin>(IID_IMemInputPin);
    ComPtr<IMemAllocator> allocator;
    ASSERT_EQ(memInput->GetAllocator(allocator.ReleaseAndGetAddressOf()), S_OK);
    ALLOCATOR_PROPERTIES properties{};
    ASSERT_EQ(allocator->GetProperties(&properties), S_OK);
    // Room for two bytes per pixel at least; a 320 by 240 frame, for example, would need 153,600
    // bytes.
    EXPECT_GE(properties.cbBuffer, plan.videoWidth * plan.videoHeight * 2);

    // EXPECT and not ASSERT, so that a failed run still reaches the clean-up below: stop the
    // graph, take the viewer from the renderer, then destroy the windows.
    EXPECT_TRUE(RunToCompletion());
    EXPECT_EQ(sink.Samples().size(), static_cast<size_t>(summary.boardEventSamples));
    control->Stop();
    rendererControl->SetDisplay(0);
    viewer->DestroyWindow();
    DestroyWindow(host);
}

TEST_F(StreamReaderGraph, APausedSeekBesideSoundAndCameraBringsTheBoardToTheTarget)
{
    // Far enough from the clean point to the target that the camera frames
    // in between outnumber what the reader queues for one output.
    recgen::RecordingPlan plan;
    plan.lengthMs = 8000;
    plan.video = true;
    plan.screenUpdateMs = 500;
    const auto path = std::filesystem::path(TAMO_TEST_OUTPUT) / "streamreader-paused-seek.rvz";
    recgen::WriteRecording(plan, path.string());
    Build(path);
    ASSERT_TRUE(SUCCEEDED(control->Pause()));
    auto seeking = builder.As<IMediaSeeking>(IID_IMediaSeeking);
    ASSERT_TRUE(seeking);
    // 3.75 s, midway between the updates at 3.5 s and 4 s. The page at the key point plus seven
    // updates every 500 ms makes the eight samples expected below.
    constexpr LONGLONG kTarget100ns = 37'500'000;
    LONGLONG position = kTarget100ns;
    sink.Clear();
    ASSERT_EQ(
        seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
        S_OK);
    // The key point's page and the updates at 0.5 s to 3.5 s, rebuilt while paused.
    constexpr size_t kBeforeTarget = 8;
    // The result is not checked, because the count below reports a shortfall with its number. The
    // extra 300 ms lets a ninth sample show up, should the reader run past the target.
    PumpUntil([&] { return sink.Samples().size() >= kBeforeTarget; }, 5000);
    Sleep(300);
    const auto samples = sink.Samples();
    EXPECT_EQ(samples.size(), kBeforeTarget) << "board samples before the target while paused";
    for (size_t i = 0; i < samples.size(); ++i)
        EXPECT_TRUE(samples[i].preroll) << i;
}

TEST_F(StreamReaderGraph, DamagedRecordingsFailCleanly)
{
    std::ifstream in(s_recording.path, std::ios::binary);
    const std::vector<char> good{std::istreambuf_iterator<char>(in), {}};
    std::vector<std::pair<std::string, std::vector<char>>> files;
    // From an empty file to one that lacks only its last seven bytes.
    for (size_t cut : {size_t{0}, size_t{16}, size_t{30}, size_t{200}, good.size() / 2, good.size() - 7})
        files.push_back({"cut at " + std::to_string(cut), {good.begin(), good.begin() + cut}});
    for (size_t at : {size_t{16}, size_t{24}, size_t{60}, size_t{120}, size_t{400}, good.size() / 2}) {
        auto bad = good;
        // Overwrites eight bytes with 0xFF, 16 to 23 for the first offset; the second condition
        // keeps this within a file that ends sooner.
        for (size_t i = at; i < at + 8 && i < bad.size(); ++i)
            bad[i] = static_cast<char>(0xFF);
        files.push_back({"ones at " + std::to_string(at), bad});
    }
    const std::filesystem::path corpus = std::filesystem::path(TAMO_SOURCE_DIR) / "fuzz/asf_demuxer/corpus";
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream file(entry.path(), std::ios::binary);
        files.push_back({entry.path().filename().string(), {std::istreambuf_iterator<char>(file), {}}});
    }

    const auto path = std::filesystem::path(TAMO_TEST_OUTPUT) / "streamreader-damaged.asf";
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        // The temporary stream is closed at the end of this statement, so the bytes are on disk
        // before Open. Truncating matters because every case reuses the path: a short file would
        // otherwise keep the tail of a longer one before it.
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), std::streamsize(bytes.size()));
        ComPtr<IBaseFilter> filter = CreateReader();
        ASSERT_TRUE(filter);
        auto control = filter.As<IStreamReaderControl>(streamreader::IID_IStreamReaderControl);
        const DWORD start = GetTickCount();
        // Refusing the file is as good a result as opening it; what counts is that the calls
        // return within the time limit. The reader runs here without a graph and with no pin
        // connected, and is released at the end of each round, before the path is written again.
        if (control->Open(path.wstring().c_str()) == S_OK) {
            // Whatever opened plays to its end or its first bad packet.
            EXPECT_EQ(filter->Pause(), S_OK);
            Sleep(200);
            EXPECT_EQ(filter->Stop(), S_OK);
        }
        EXPECT_LT(GetTickCount() - start, 5000u);
    }
}

}  // namespace
}  // namespace morvu
