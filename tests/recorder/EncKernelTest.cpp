// The encoder kernel without a screen server: its guards, capture devices
// that are missing, profiles that do not fit the sources, and a short
// recording of sound and camera whose file we read back.
#include <gtest/gtest.h>

#include <functional>

#include "KernelTestSupport.h"
#include "recorder/EncException.h"
#include "recorder/screen/RecordedScreenSamples.h"
#include "recorder/screen/ScreenStreamFormat.h"
#include "tests/support/TestOutput.h"

namespace morvu {
namespace {

using namespace morvu::test;

struct Failure {
    int code = 0;
    std::string text;
    std::string device;
    bool operator==(const Failure&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Failure& f)
{
    return out << f.code << " \"" << f.text << "\" device \"" << f.device << "\"";
}

Failure FailureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const InvalidCaptureDeviceException& e) {
        return {e.code, e.text, e.deviceName};
    } catch (const CEncException& e) {
        return {e.code, e.text, ""};
    }
    return {};
}

Failure Guard(const char* text)
{
    return {11102, text, ""};
}

std::unique_ptr<CEncKernel> Configured(const CEncSourceGroupList& sources, const char* profileFile,
                                       const std::wstring& file)
{
    auto kernel = std::make_unique<CEncKernel>();
    kernel->SetScreenSuspended(true);
    kernel->SetSourceGroupList(sources);
    CEncProfile profile;
    profile.Load(ProfilePath(profileFile));
    kernel->SetProfile(profile);
    EXPECT_TRUE(kernel->SetOutputFile(file));
    kernel->SetVideoSize(320, 240);
    return kernel;
}

TEST(EncKernel, GuardsEveryOperationOutOfOrder)
{
    ComScope com;
    CEncKernel fresh;
    EXPECT_EQ(FailureOf([&] { fresh.Start(); }), Guard("Start encoding without previewing"));
    EXPECT_EQ(FailureOf([&] { fresh.StartPreview(); }),
              Guard("Cannot start preview without preparing encoding"));
    EXPECT_EQ(FailureOf([&] { fresh.Stop(); }), Guard("already stopped"));
    EXPECT_EQ(FailureOf([&] { fresh.Pause(); }), Guard("already stopped"));
    EXPECT_EQ(FailureOf([&] { fresh.Resume(); }), Guard("already stopped"));
    EXPECT_EQ(FailureOf([&] { fresh.PrepareEncode(); }), Guard("No Writer Sink was set."));
    // The preview renderer comes with the kernel; its window is there at once.
    IVideoWindow* window = nullptr;
    EXPECT_EQ(FailureOf([&] { fresh.GetVideoWindow(&window); }), Failure{});
    ASSERT_TRUE(window);
    window->Release();
    // Nothing to do without a screen writer; no failure either.
    fresh.MakeKeyPoint();
    fresh.FlushScreenStream();
    EXPECT_FALSE(fresh.IsScreenConnected());

    auto kernel =
        Configured(Sources(kToneDevice), "tamo_nv.prx", tamo::test::OutputPath(L"kernel-guards.rvz"));
    kernel->PrepareEncode();
    kernel->BuildWriterAndGraph();
    EXPECT_EQ(FailureOf([&] { kernel->PrepareEncode(); }),
              Guard("Cannot prepare encode while previewing or encoding"));
    EXPECT_EQ(FailureOf([&] { kernel->Start(); }), Guard("Start encoding without previewing"));
    kernel->StartPreview();
    kernel->Start();
    EXPECT_EQ(FailureOf([&] { kernel->Start(); }), Guard("kernel is in encode state now"));
    EXPECT_EQ(FailureOf([&] { kernel->StartPreview(); }), Guard("Cannot start encode while encoding"));
    kernel->Stop();
    EXPECT_EQ(FailureOf([&] { kernel->Stop(); }), Guard("already stopped"));
}

TEST(EncKernel, NamesTheCaptureDeviceThatIsMissing)
{
    ComScope com;
    struct Case {
        const char* what;
        CEncSourceGroupList sources;
        Failure failure;
    };
    CEncSourceGroupList noAudio = Sources(kToneDevice, kCameraDevice);
    noAudio.source_group[0].source.erase(noAudio.source_group[0].source.begin());
    const Case cases[] = {
        {"unknown microphone", Sources(L"Studio Mic"), {11103, "Audio device doesn't exist", "Studio Mic"}},
        {"name in other case",
         Sources(L"tamo test tone"),
         {11103, "Audio device doesn't exist", "tamo test tone"}},
        {"unknown camera",
         Sources(kToneDevice, L"Desk Cam"),
         {11103, "Video device doesn't exist", "Desk Cam"}},
        {"no audio source", noAudio, {11102, "No audio source", ""}},
        {"both present", Sources(kToneDevice, kCameraDevice), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CEncKernel kernel;
        kernel.SetSourceGroupList(c.sources);
        EXPECT_EQ(FailureOf([&] { kernel.CheckSources(); }), c.failure);
    }
}

TEST(EncKernel, RefusesProfilesThatDoNotFitTheSources)
{
    ComScope com;
    const Failure mismatch{11101, "No Video stream should match source setting. Invalid profile setting", ""};
    struct Case {
        const char* profile;
        bool camera;
        Failure failure;
    };
    for (const Case& c : {Case{"tamo.prx", false, mismatch}, Case{"tamo_nv.prx", true, mismatch},
                          Case{"tamo_na.prx", true, mismatch}}) {
        SCOPED_TRACE(c.profile);
        auto kernel = Configured(Sources(kToneDevice, c.camera ? kCameraDevice : L""), c.profile,
                                 tamo::test::OutputPath(L"kernel-mismatch.rvz"));
        kernel->PrepareEncode();
        EXPECT_EQ(FailureOf([&] { kernel->BuildWriterAndGraph(); }), c.failure);
    }
}

TEST(EncKernel, RecordsSoundAndCameraWithTheScreenSuspended)
{
    ComScope com;
    const std::wstring file = tamo::test::OutputPath(L"kernel-camera-suspended.rvz");
    LessonSetup setup;
    setup.profile = "tamo.prx";
    setup.camera = true;
    auto kernel = PreparedKernel(setup, file);
    ASSERT_TRUE(kernel);
    EXPECT_FALSE(kernel->IsScreenConnected());
    kernel->Start();
    const std::uint8_t event[] = {1, 2, 3, 4};
    for (int i = 0; i < 3; ++i) {
        kernel->WriteDataSample(event, sizeof event, i == 0 ? DataSampleKey::Key : DataSampleKey::Ordinary);
        PumpFor(250);
    }
    // Then quiet: keep-alives fill the stream.
    PumpFor(4300);
    kernel->Stop();
    kernel.reset();

    // Stream 3 holds board events and keep-alives only, the latter about
    // one a second once the board is quiet.
    int boardSamples = 0;
    int keepAlives = 0;
    int chunks = 0;
    ForEachRecordedScreenSample(
        std::string(TAMO_TEST_OUTPUT) + "/kernel-camera-suspended.rvz", [&](const StoredScreenSample& s) {
            ASSERT_GE(s.bytes.size(), 2u);
            const std::uint16_t word = screenstream::GetU16(s.bytes.data());
            if (word == screenstream::kKeepAliveWord)
                ++keepAlives;
            else if ((word & screenstream::kKindMask) == screenstream::kBoardEventKind)
                ++boardSamples;
            else
                ++chunks;
        });
    EXPECT_EQ(chunks, 0);
    EXPECT_EQ(boardSamples, 3);
    // A tick finds the stream idle for a whole second at least every other
    // second, however the ticks fall.
    EXPECT_GE(keepAlives, 2);
    EXPECT_LE(keepAlives, 5);
}

}  // namespace
}  // namespace morvu
