// A ten-minute Board-mode lesson through the recording controller with the
// test tone: board events every few hundred milliseconds, a page reset and
// key point every 20 s as the window canvas's timer makes them, and the
// process's private memory sampled every 10 s. The file's duration is
// checked by ffprobe afterwards (check_duration.py).
#include <winsock2.h>
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "FakeMixer.h"
#include "KernelTestSupport.h"
#include "board/model/ElementCollection.h"
#include "recorder/controller/CRecorder.h"
#include "tests/support/TestOutput.h"

namespace morvu {
namespace {

using namespace morvu::test;

constexpr DWORD kSampleEveryMs = 10000;
constexpr SIZE_T kMaxGrowthBytes = 10u << 20;

SIZE_T PrivateBytes()
{
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                         sizeof counters);
    // Wine leaves PrivateUsage at 0; the committed bytes serve the same purpose.
    return counters.PrivateUsage != 0 ? counters.PrivateUsage : counters.PagefileUsage;
}

DWORD LessonMs()
{
    const char* seconds = std::getenv("TAMO_SOAK_SECONDS");
    const long value = seconds ? std::strtol(seconds, nullptr, 10) : 0;
    return value > 0 ? static_cast<DWORD>(value) * 1000 : 600000;
}

TEST(RecorderSoak, LongLessonKeepsMemoryFlat)
{
    ComScope com;
    FakeMixer mixer;
    CRecorder recorder(mixer);
    RecordingSetup setup;
    setup.audioDevice = kToneDevice;
    setup.programFolder = ProfileFolder();
    setup.outputFile = tamo::test::OutputPath(L"recorder-soak.rvz");
    setup.serverPassword = "unused12";
    recorder.Start(setup, SoundSwitch::On, CameraUse::Off, ScreenCapture::Suspended);
    PumpFor(2000);
    recorder.BeginEncoding();

    IBoardEventWriter& board = CurrentRecorder();
    ElementCollection page;
    const COLORREF white = 0x00FFFFFF;
    board.WritePageReset(&page, ResetPageKind::Board, 0, 0, 1, &white, nullptr, ViewResend::Skip);
    board.FlushEvents();

    const DWORD lessonMs = LessonMs();
    const DWORD start = GetTickCount();
    DWORD nextSample = start + kSampleEveryMs;
    DWORD nextReset = start + 20000;
    SIZE_T baseline = 0;
    SIZE_T highest = 0;
    int step = 0;
    while (GetTickCount() - start < lessonMs) {
        board.WritePointer(step % 800, step % 600, PointerVisibility::Shown);
        board.FlushEvents();
        PumpFor(250);
        ++step;
        const DWORD now = GetTickCount();
        if (static_cast<LONG>(now - nextReset) >= 0) {
            board.WritePageReset(&page, ResetPageKind::Board, 0, 0, 1, &white, nullptr, ViewResend::First);
            board.FlushEvents();
            recorder.MakeKeyPoint();
            nextReset += 20000;
        }
        if (static_cast<LONG>(now - nextSample) >= 0) {
            const SIZE_T bytes = PrivateBytes();
            if (baseline == 0)
                baseline = bytes;  // after the first 10 s: the graph is warm
            highest = std::max(highest, bytes);
            std::printf("memory at %lu s: %llu KiB\n", static_cast<unsigned long>((now - start) / 1000),
                        static_cast<unsigned long long>(bytes / 1024));
            nextSample += kSampleEveryMs;
        }
    }
    recorder.Stop();
    ASSERT_GT(baseline, 0u);
    EXPECT_LT(highest - baseline, kMaxGrowthBytes);
}

}  // namespace
}  // namespace morvu
