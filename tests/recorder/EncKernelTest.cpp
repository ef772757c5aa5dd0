// The encoder kernel without a screen server: its guards, capture devices
// that are missing, profiles that do not fit the sources, a short recording
// of sound and camera whose file we read back, and screen servers that keep
// silent or refuse.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "KernelTestSupport.h"
#include "recorder/EncException.h"
#include "recorder/screen/RecordedScreenSamples.h"
#include "recorder/screen/ScreenStreamFormat.h"
#include "remote/net/EWSocketStub.h"
#include "remote/rfb/CAvException.h"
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

// A socket on 127.0.0.1 at a port of the system's choosing: listening, the
// system takes connections that nobody answers; only bound, it refuses them.
struct LocalPort {
    explicit LocalPort(bool listening)
    {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int size = sizeof at;
        socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (socket != INVALID_SOCKET &&
            bind(socket, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0 &&
            (!listening || listen(socket, SOMAXCONN) == 0) &&
            getsockname(socket, reinterpret_cast<sockaddr*>(&at), &size) == 0)
            address = "127.0.0.1:" + std::to_string(ntohs(at.sin_port));
    }
    ~LocalPort()
    {
        if (socket != INVALID_SOCKET)
            closesocket(socket);
    }
    SOCKET socket = INVALID_SOCKET;
    std::string address;  // empty when it could not be had
};

bool MessageArrives(HWND window, UINT message, DWORD timeoutMs)
{
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    MSG msg;
    while (!PeekMessageW(&msg, window, message, message, PM_REMOVE)) {
        if (GetTickCount64() >= deadline)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return true;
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

namespace morvu {
namespace {

// The screen connects on a thread of its own: a server that takes the
// connection and says nothing (the handshake would give up after 15 s)
// holds neither the preview's start nor Board mode's suspension nor the
// stop, and a connect they end is not reported; a server that refuses is
// reported, once, to the window named for it.
TEST(EncKernel, ConnectsTheScreenBesideTheCallersThread)
{
    // Far below the handshake's own time-out; Stop also stops the graph.
    constexpr ULONGLONG kPromptMs = 3000;
    constexpr ULONGLONG kStopMs = 8000;
    constexpr UINT kTold = WM_APP + 7;
    ComScope com;
    const EWSocketStub sockets;
    const LocalPort silent(true);
    const LocalPort refusing(false);
    ASSERT_FALSE(silent.address.empty());
    ASSERT_FALSE(refusing.address.empty());
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);

    LessonSetup setup;
    setup.screenSuspended = false;
    setup.server = silent.address;
    setup.password = "secret";
    auto kernel = PreparedKernel(setup, tamo::test::OutputPath(L"kernel-silent-screen.rvz"));
    ASSERT_TRUE(kernel);
    EXPECT_TRUE(kernel->IsScreenConnecting());
    EXPECT_FALSE(kernel->IsScreenConnected());
    kernel->Start();
    const std::uint8_t event[] = {1, 2, 3, 4};
    kernel->WriteDataSample(event, sizeof event, DataSampleKey::Key);

    ULONGLONG before = GetTickCount64();
    kernel->SuspendScreen();
    EXPECT_LT(GetTickCount64() - before, kPromptMs) << "Board mode waited for the silent server";
    EXPECT_FALSE(kernel->IsScreenConnecting());
    EXPECT_NO_THROW(kernel->ThrowScreenFailure()) << "an ended connect is no failure";

    kernel->SetServer(refusing.address.c_str(), "secret");
    kernel->SetScreenFailureNotice(window, kTold);
    kernel->ResumeScreen();
    EXPECT_TRUE(MessageArrives(window, kTold, 20000)) << "the refusal was not told";
    EXPECT_THROW(kernel->ThrowScreenFailure(), FailedToConnectServerException);
    EXPECT_NO_THROW(kernel->ThrowScreenFailure()) << "told once";
    EXPECT_FALSE(kernel->IsScreenConnected());

    kernel->SetServer(silent.address.c_str(), "secret");
    kernel->ResumeScreen();
    EXPECT_TRUE(kernel->IsScreenConnecting());
    before = GetTickCount64();
    kernel->Stop();
    EXPECT_LT(GetTickCount64() - before, kStopMs) << "the stop waited for the silent server";
    kernel.reset();
    EXPECT_FALSE(MessageArrives(window, kTold, 0)) << "the stopped connect was told as a failure";
    DestroyWindow(window);
}

}  // namespace
}  // namespace morvu
