// Lessons recorded by the kernel with the screen taken from a real server
// on the test display (the driver script starts it and names it in
// TAMO_KERNEL_SCREEN and TAMO_KERNEL_SCREEN_PASSWORD):
//   CameraAndScreen   sound, camera and screen for 10 s while a window on
//                     the display changes colour; the screen stream decoded
//                     by the reader utility and our decoder equals the
//                     screen at the end (the driver checks the rest of the
//                     file with ffprobe, sox and ffmpeg);
//   FromOurScreenServer  the same with our screen-capture server, started
//                     as the program starts it;
//   Suspension        a suspended screen holds keep-alives and board events
//                     only; resuming starts a new sequence-0 chunk;
//   UntilKilled       records until the driver kills the process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "KernelTestSupport.h"
#include "RecordedScreen.h"
#include "recorder/events/CBoardEventStream.h"
#include "recorder/screen/CScreenStreamReader.h"
#include "recorder/screen/RecordedScreenSamples.h"
#include "remote/display/MemoryFrameDisplay.h"
#include "remote/net/EWSocketStub.h"
#include "remote/server/ScreenServerLauncher.h"
#include "recorder/screen/ScreenServerPassword.h"
#include "recorder/screen/UserDataFolder.h"
#include "remote/rfb/CAvException.h"
#include "remote/rfb/CAvRenderer.h"
#include "tests/support/ServerSlot.h"
#include "tests/support/TestOutput.h"

namespace morvu {
namespace {

using namespace morvu::test;

// Winsock for the program, as the main program starts it.
EWSocketStub g_sockets;

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The screen connects beside the caller: true once it has, false (with
// the failure's text) when it could not.
::testing::AssertionResult ScreenConnects(CEncKernel& kernel)
{
    constexpr DWORD kConnectWaitMs = 40000;
    const DWORD start = GetTickCount();
    while (kernel.IsScreenConnecting() && GetTickCount() - start < kConnectWaitMs)
        PumpFor(20);
    if (kernel.IsScreenConnected())
        return ::testing::AssertionSuccess();
    try {
        kernel.ThrowScreenFailure();
    } catch (const CAvException& e) {
        return ::testing::AssertionFailure() << "the screen did not connect: " << e.GetText();
    } catch (const std::exception& e) {
        return ::testing::AssertionFailure() << "the screen did not connect: " << e.what();
    }
    return ::testing::AssertionFailure() << "the screen did not connect";
}

LessonSetup ScreenLesson(const char* profile, bool camera, bool suspended)
{
    LessonSetup setup;
    setup.profile = profile;
    setup.camera = camera;
    setup.screenSuspended = suspended;
    setup.server = Env("TAMO_KERNEL_SCREEN");
    setup.password = Env("TAMO_KERNEL_SCREEN_PASSWORD");
    return setup;
}

std::string OutputFile(const char* name)
{
    return std::string(TAMO_TEST_OUTPUT) + "/" + name;
}

// How long a recording could have lasted at most, from before its Start to
// after its Stop, for the driver's check of the file's duration: on a busy
// machine a lesson takes longer than the waits in it add up to.
void WriteLongestSpan(const std::string& name, DWORD beforeStartMs)
{
    std::ofstream(OutputFile((name + ".span").c_str())) << (GetTickCount() - beforeStartMs) / 1000.0 << "\n";
}

// Board events go through the kernel, as the recording controller sends them.
class KernelEvents final : public IDataSampleTarget {
public:
    explicit KernelEvents(CEncKernel& kernel) : m_kernel(kernel) {}
    void WriteDataSample(const std::uint8_t* payload, std::size_t sizeBytes, DataSampleKey key) override
    {
        m_kernel.WriteDataSample(payload, sizeBytes, key);
    }

private:
    CEncKernel& m_kernel;
};

// A window on the display whose colour the test sets.
class ColourWindow {
public:
    ColourWindow()
    {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = &ColourWindow::Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TamoKernelLessonWindow";
        RegisterClassW(&wc);
        m_window = CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"lesson", WS_POPUP | WS_VISIBLE, 0, 0,
                                   kWidth, kHeight, nullptr, nullptr, wc.hInstance, nullptr);
    }
    ~ColourWindow() { DestroyWindow(m_window); }

    void SetColour(COLORREF colour)
    {
        s_colour = colour;
        InvalidateRect(m_window, nullptr, TRUE);
        UpdateWindow(m_window);
    }

    static constexpr int kWidth = 400;
    static constexpr int kHeight = 300;

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_ERASEBKGND)
            return 1;
        if (message == WM_PAINT) {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            HBRUSH brush = CreateSolidBrush(s_colour);
            RECT all = {0, 0, kWidth, kHeight};
            FillRect(dc, &all, brush);
            DeleteObject(brush);
            RECT stripe = {40, 40, 360, 80};
            FillRect(dc, &stripe, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            EndPaint(window, &paint);
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    static inline COLORREF s_colour = RGB(0, 0, 0);
    HWND m_window = nullptr;
};

// Records 10 s of sound, camera and screen while a window changes colour,
// then decodes the screen stream and compares it with the display.
void RecordLessonAndCompare(const LessonSetup& setup, const std::wstring& name)
{
    ColourWindow window;
    window.SetColour(RGB(200, 40, 40));
    PumpFor(300);

    const std::wstring file = tamo::test::OutputPath(name + L".rvz");
    auto kernel = PreparedKernel(setup, file);
    ASSERT_TRUE(kernel);
    EXPECT_TRUE(ScreenConnects(*kernel));
    // The controller lets the preview settle before writing begins.
    PumpFor(500);
    const DWORD beforeStart = GetTickCount();
    kernel->Start();
    KernelEvents target(*kernel);
    CBoardEventStream events(target);
    const COLORREF colours[] = {RGB(40, 200, 40), RGB(40, 40, 200), RGB(220, 220, 40), RGB(40, 180, 180)};
    for (int i = 0; i < 20; ++i) {
        if (i % 2 == 0 && i < 16)
            window.SetColour(colours[(i / 2) % 4]);
        events.WritePointer(10 * i, 20, PointerVisibility::Shown);
        events.FlushEvents();
        PumpFor(500);
    }
    EXPECT_TRUE(kernel->IsScreenConnected());
    const std::vector<std::uint32_t> screen = GrabScreen(1024, 768, name + L"-screen-end.png");
    kernel->SetDisplay(nullptr);
    kernel->Stop();
    kernel.reset();
    const std::string narrowName(name.begin(), name.end());
    WriteLongestSpan(narrowName, beforeStart);

    const ScreenSummary summary = ReadScreenStream(OutputFile((narrowName + ".rvz").c_str()));
    EXPECT_GE(summary.restarts, 1);
    EXPECT_GE(summary.chunks, 8);  // at least one per colour change
    EXPECT_EQ(summary.boardSamples, 20);
    ASSERT_EQ(summary.lastSession.width, 1024);
    ASSERT_EQ(summary.lastSession.height, 768);

    // Decode what was recorded since the last restart.
    const MemoryFrameDisplay::Frame frame = DecodeLastSession(summary);
    ASSERT_EQ(frame.width, 1024);
    ASSERT_EQ(frame.height, 768);
    const int differing = PixelsDifferingFromScreen(frame, screen, [](std::size_t) { return false; });
    EXPECT_EQ(differing, 0) << "pixels differing from the screen at the end";
}

TEST(KernelLesson, CameraAndScreen)
{
    ASSERT_FALSE(Env("TAMO_KERNEL_SCREEN").empty()) << "no screen server named";
    ComScope com;
    RecordLessonAndCompare(ScreenLesson("tamo.prx", true, false), L"kernel-lesson");
}

// The production path: our own screen-capture server, started by the
// launcher from a folder that is also its %APPDATA%, holding the program's
// sealed password, reached where it published its port once it has proved
// itself (the empty address).
TEST(KernelLesson, FromOurScreenServer)
{
    ComScope com;
    const std::wstring folder = tamo::test::OutputPath(L"deskfeed\\");
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::string narrowFolder(folder.begin(), folder.end());
    const std::string module = narrowFolder + kScreenServerFile;
    ASSERT_TRUE(CopyFileA(TAMO_DESKFEED_MODULE, module.c_str(), FALSE));
    LessonSetup setup = ScreenLesson("tamo.prx", true, false);
    setup.server.clear();
    SetEnvironmentVariableA("APPDATA", narrowFolder.c_str());
    setup.password = LoadOrCreateScreenServerPassword(UserDataFolder());
    ASSERT_FALSE(setup.password.empty());
    ASSERT_TRUE(tamo::test::WaitForServerSlot(kScreenServerMutex, tamo::test::kServerSlotWaitMs))
        << "another screen server keeps running";
    ASSERT_TRUE(StartScreenServer(module));
    const bool listening = tamo::test::WaitForScreenServerPort(10000) != 0;
    EXPECT_TRUE(listening) << "the screen server published no port";
    if (listening)
        RecordLessonAndCompare(setup, L"kernel-deskfeed");
    StopScreenServer(module, kScreenServerStopWaitMs);
}

TEST(KernelLesson, Suspension)
{
    ASSERT_FALSE(Env("TAMO_KERNEL_SCREEN").empty()) << "no screen server named";
    ComScope com;
    ColourWindow window;
    window.SetColour(RGB(30, 30, 30));
    const std::wstring file = tamo::test::OutputPath(L"kernel-suspension.rvz");
    auto kernel = PreparedKernel(ScreenLesson("tamo_nv.prx", false, true), file);
    ASSERT_TRUE(kernel);
    const DWORD beforeStart = GetTickCount();
    kernel->Start();
    KernelEvents target(*kernel);
    CBoardEventStream events(target);
    const std::uint8_t nothing = 0;
    (void)nothing;

    // Board mode: no connection; key points and flushes do nothing.
    events.WritePointer(1, 1, PointerVisibility::Shown);
    events.FlushEvents();
    kernel->MakeKeyPoint();
    kernel->FlushScreenStream();
    PumpFor(4300);
    EXPECT_FALSE(kernel->IsScreenConnected());
    kernel->SuspendScreen();  // without a connection: only the flag
    const DWORD resumedAt = GetTickCount();
    kernel->ResumeScreen();
    EXPECT_TRUE(ScreenConnects(*kernel));
    kernel->ResumeScreen();  // with a connection: nothing new
    for (int i = 0; i < 4; ++i) {
        window.SetColour(RGB(60 * i, 100, 160));
        PumpFor(500);
    }
    kernel->SuspendScreen();
    EXPECT_FALSE(kernel->IsScreenConnected());
    events.WritePointer(2, 2, PointerVisibility::Shown);
    events.FlushEvents();
    PumpFor(4300);
    (void)resumedAt;
    kernel->Stop();
    kernel.reset();
    WriteLongestSpan("kernel-suspension", beforeStart);

    const ScreenSummary s = ReadScreenStream(OutputFile("kernel-suspension.rvz"));
    ASSERT_FALSE(s.restartTimes100ns.empty());
    const std::uint64_t firstChunk = s.chunkTimes100ns.front();
    const std::uint64_t lastChunk = s.chunkTimes100ns.back();
    EXPECT_EQ(s.restartTimes100ns.front(), firstChunk) << "the first chunk after resuming is a restart";
    // Suspended for 4.3 s at the start and at the end: keep-alives about
    // one a second, and no chunk. On a busy machine the suspended spans
    // last longer than the waits (connecting, the first update, stopping),
    // so the counts are bounded by the spans the file shows.
    EXPECT_GE(firstChunk, 40'000'000u);
    ASSERT_FALSE(s.keepAliveTimes100ns.empty());
    const std::uint64_t lastKeepAlive = s.keepAliveTimes100ns.back();
    int before = 0;
    int after = 0;
    for (std::uint64_t t : s.keepAliveTimes100ns) {
        before += t < firstChunk;
        after += t > lastChunk;
    }
    constexpr std::uint64_t kSecond = 10'000'000;
    EXPECT_GE(before, 2);
    EXPECT_LE(before, static_cast<int>(firstChunk / kSecond) + 1) << "keep-alives before " << firstChunk;
    EXPECT_GE(after, 2);
    EXPECT_LE(after, static_cast<int>((lastKeepAlive - lastChunk) / kSecond) + 1)
        << "keep-alives from " << lastChunk << " to " << lastKeepAlive;
    EXPECT_EQ(s.boardSamples, 2);
}

TEST(KernelLesson, UntilKilled)
{
    ASSERT_FALSE(Env("TAMO_KERNEL_SCREEN").empty()) << "no screen server named";
    ComScope com;
    ColourWindow window;
    auto kernel =
        PreparedKernel(ScreenLesson("tamo.prx", true, false), tamo::test::OutputPath(L"kernel-killed.rvz"));
    ASSERT_TRUE(kernel);
    kernel->Start();
    std::printf("recording\n");
    std::fflush(stdout);
    for (int i = 0; i < 600; ++i) {
        window.SetColour(RGB(i * 40 % 256, 90, 200));
        PumpFor(100);
    }
    FAIL() << "the driver did not end the recording";
}

}  // namespace
}  // namespace morvu
