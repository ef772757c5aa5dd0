// A ten-minute lesson recorded by the program in Window mode, with the test
// tone and the screen from our screen-capture server: the program's memory,
// sampled every 10 s, stays flat, and the screen stream decodes to the
// screen at the end. The file is left for check_duration.py (ffprobe), with
// the wall-clock time it was recorded for as this test could see it.
// TAMO_SOAK_SECONDS shortens the lesson for a quick look.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>

#include "RecordedScreen.h"
#include "RecordingProgramTest.h"
#include "tests/support/TestOutput.h"

using namespace tamo::test;

namespace {

constexpr DWORD kSampleEveryMs = 10000;
constexpr SIZE_T kMaxGrowthBytes = 10u << 20;
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
constexpr ULONGLONG kEndPicturesMs = 8000;
constexpr DWORD kEndPictureStepMs = 500;
// The program's clock shows the file's time, a second at a time: its first
// second shows 1 s after writing began, at most one clock step (200 ms) and
// one poll of ours (50 ms) later.
constexpr ULONGLONG kFirstSecondMs = 1000;
constexpr ULONGLONG kFirstSecondLateMs = 250;
// How long the screen may take to reach the recording at the end: the
// server's sweep of every row takes 32 polls (3.2 s on an idle machine).
constexpr ULONGLONG kStillInRecordingMs = 120000;

DWORD LessonMs()
{
    const char* seconds = std::getenv("TAMO_SOAK_SECONDS");
    const long value = seconds ? std::strtol(seconds, nullptr, 10) : 0;
    return value > 0 ? static_cast<DWORD>(value) * 1000 : 600000;
}

// The committed bytes of the program's process (Wine leaves PrivateUsage at 0).
SIZE_T ProcessBytes(HANDLE process)
{
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                              sizeof counters))
        return 0;
    return counters.PrivateUsage != 0 ? counters.PrivateUsage : counters.PagefileUsage;
}

// Copies the recording as the program has written it so far: the program
// keeps it open for writing while it records.
bool CopyGrowingFile(const std::wstring& from, const std::wstring& to)
{
    HANDLE in = CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (in == INVALID_HANDLE_VALUE)
        return false;
    FILE* out = _wfopen(to.c_str(), L"wb");
    bool copied = out != nullptr;
    static char buffer[1 << 16];
    DWORD got = 0;
    while (copied && ReadFile(in, buffer, sizeof buffer, &got, nullptr) && got != 0)
        copied = std::fwrite(buffer, 1, got, out) == got;
    if (out)
        copied = std::fclose(out) == 0 && copied;
    CloseHandle(in);
    return copied;
}

// Pixels of the recording so far whose screen picture differs from `screen`,
// leaving out those that `moved`; -1 while it holds no whole screen yet.
int DifferingSoFar(const std::wstring& recording, const std::vector<std::uint32_t>& screen,
                   const std::vector<bool>& moved)
{
    const std::wstring copy = OutputPath(L"app-recording-soak-so-far.rvz");
    if (!CopyGrowingFile(recording, copy))
        return -1;
    try {
        const morvu::test::ScreenSummary summary = morvu::test::ReadScreenStream(Narrow(copy));
        if (summary.restarts == 0 || summary.lastSession.width != kScreenWidth ||
            summary.lastSession.height != kScreenHeight)
            return -1;
        const morvu::MemoryFrameDisplay::Frame frame = morvu::test::DecodeLastSession(summary);
        if (frame.width != kScreenWidth || frame.height != kScreenHeight)
            return -1;
        return morvu::test::PixelsDifferingFromScreen(frame, screen, [&](size_t at) { return moved[at]; });
    } catch (const std::exception&) {
        return -1;  // the copy ends inside a packet being written
    }
}

class RecordingSoakTest : public RecordingProgramTest {};

TEST_F(RecordingSoakTest, TenMinutesInWindowModeKeepMemoryFlatAndTheScreenDecodes)
{
    StageWithTestDevices(L"e2e-record-soak", false);
    if (HasFatalFailure())
        return;
    StartStagedProgram();
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, m_program->Id());
    ASSERT_TRUE(process);
    ASSERT_GT(ProcessBytes(process), 0u) << "the program's memory cannot be read";

    driver::PostCommand(m_dialog, IDC_RECORD);
    ASSERT_TRUE(Eventually([&] { return Visible(IDC_STOP_RECORDING); }, kStartMs)) << "recording";
    ASSERT_TRUE(
        Eventually([&] { return driver::ReadControl(m_dialog, IDC_CLOCK).text != L"00:00:00"; }, kStartMs))
        << "writing began";
    const ULONGLONG start = GetTickCount64();  // the first second shows
    Sleep(3000);
    driver::PostCommand(m_dialog, IDC_WINDOW_MODE);
    const bool windowMode = Eventually([&] { return Visible(IDC_BOARD_MODE); }, kWindowModeMs);
    ExpectNoErrorBox();  // names a failed screen connection
    ASSERT_TRUE(windowMode);

    // The ticking clock changes the screen every second.
    const ULONGLONG lessonMs = LessonMs();
    ULONGLONG nextSample = start + kSampleEveryMs;
    SIZE_T baseline = 0;
    SIZE_T highest = 0;
    // The pictures at the end take the lesson's last 8 s.
    while (GetTickCount64() - start + kEndPicturesMs < lessonMs) {
        Sleep(250);
        const ULONGLONG now = GetTickCount64();
        if (now < nextSample)
            continue;
        const SIZE_T bytes = ProcessBytes(process);
        if (baseline == 0)
            baseline = bytes;  // after the first 10 s: the graph is warm
        highest = std::max(highest, bytes);
        std::printf("memory at %llu s: %llu KiB\n", (now - start) / 1000,
                    static_cast<unsigned long long>(bytes / 1024));
        std::fflush(stdout);
        nextSample += kSampleEveryMs;
    }
    ExpectNoErrorBox();

    // The screen server reads a different row of each band at each 100 ms
    // poll, so a change reaches the recording within 32 polls: pixels that
    // stood still over the last 8 s must be in it, those that moved (the
    // ticking clock) are left out.
    const std::wstring recording = m_folder + L"lesson0.RVZ";
    const std::vector<std::uint32_t> first = morvu::test::GrabScreen(kScreenWidth, kScreenHeight, L"");
    std::vector<bool> moved(first.size());
    // The clock's digits change and change back between two pictures, and a
    // change of the last sweep before Stop may be in the recording half
    // taken: all of the clock counts as moving.
    RECT clock{};
    ASSERT_TRUE(GetWindowRect(GetDlgItem(m_dialog, IDC_CLOCK), &clock));
    for (LONG y = std::max(clock.top, 0L); y < std::min(clock.bottom, LONG{kScreenHeight}); ++y) {
        for (LONG x = std::max(clock.left, 0L); x < std::min(clock.right, LONG{kScreenWidth}); ++x)
            moved[static_cast<size_t>(y) * kScreenWidth + x] = true;
    }
    std::vector<std::uint32_t> screen;
    const auto look = [&](const wchar_t* pngName) {
        screen = morvu::test::GrabScreen(kScreenWidth, kScreenHeight, pngName);
        for (size_t i = 0; i < screen.size(); ++i)
            moved[i] = moved[i] || first[i] != screen[i];
    };
    constexpr int kPictures = (kEndPicturesMs - 1000) / kEndPictureStepMs;
    for (int picture = 1; picture <= kPictures; ++picture) {
        Sleep(kEndPictureStepMs);
        look(L"");
    }
    // On a busy machine the server's polls stretch, and 32 of them can take
    // longer than the pictures above: the screen stays as it is until the
    // recording so far shows it. A change the program loses fails the
    // check after Stop, once the bound has passed.
    const ULONGLONG stillFrom = GetTickCount64();
    int differing = DifferingSoFar(recording, screen, moved);
    while (differing != 0 && GetTickCount64() - stillFrom < kStillInRecordingMs) {
        Sleep(kEndPictureStepMs);
        look(L"");
        differing = DifferingSoFar(recording, screen, moved);
    }
    std::printf(
        "the recording so far showed the still screen %llu ms after the pictures (%d pixels differing)\n",
        GetTickCount64() - stillFrom, differing);
    look(L"app-recording-soak-screen-end.png");
    const ULONGLONG stopPosted = GetTickCount64();
    driver::PostCommand(m_dialog, IDC_STOP_RECORDING);
    ASSERT_TRUE(Eventually([&] { return Visible(IDC_RECORD); }, kStartMs)) << "stopped";
    const ULONGLONG stopSeen = GetTickCount64();
    // However long the steps above took on a busy machine, the file must
    // last as long as writing went on: from the clock's start to Stop.
    const double shortestS = static_cast<double>(stopPosted - start + kFirstSecondMs) / 1000;
    const double longestS =
        static_cast<double>(stopSeen - start + kFirstSecondMs + kFirstSecondLateMs) / 1000;
    std::printf("recorded for %.2f to %.2f s by the wall clock\n", shortestS, longestS);
    const SIZE_T afterStop = ProcessBytes(process);
    CloseHandle(process);
    Exit();

    ASSERT_GT(baseline, 0u) << "the lesson was shorter than one memory sample";
    EXPECT_LT(highest - baseline, kMaxGrowthBytes) << "growth while recording";
    std::printf("memory: baseline %llu KiB, highest %llu KiB, after Stop %llu KiB\n",
                static_cast<unsigned long long>(baseline / 1024),
                static_cast<unsigned long long>(highest / 1024),
                static_cast<unsigned long long>(afterStop / 1024));

    // The file goes where the duration check finds it.
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(recording)));
    const std::wstring kept = OutputPath(L"app-recording-soak.rvz");
    ASSERT_TRUE(CopyFileW(recording.c_str(), kept.c_str(), FALSE));
    FILE* wall = _wfopen(OutputPath(L"app-recording-soak.wall").c_str(), L"w");
    ASSERT_TRUE(wall);
    std::fprintf(wall, "%.3f %.3f\n", shortestS, longestS);
    std::fclose(wall);

    const morvu::test::ScreenSummary summary = morvu::test::ReadScreenStream(Narrow(kept));
    ASSERT_GE(summary.restarts, 1) << "the screen was recorded";
    ASSERT_EQ(summary.lastSession.width, kScreenWidth);
    ASSERT_EQ(summary.lastSession.height, kScreenHeight);
    const morvu::MemoryFrameDisplay::Frame frame = morvu::test::DecodeLastSession(summary);
    ASSERT_EQ(frame.width, kScreenWidth);
    ASSERT_EQ(frame.height, kScreenHeight);
    const auto moving = static_cast<size_t>(std::count(moved.begin(), moved.end(), true));
    EXPECT_LT(moving, screen.size() / 50) << "most of the screen stands still";
    EXPECT_EQ(morvu::test::PixelsDifferingFromScreen(frame, screen, [&](size_t at) { return moved[at]; }), 0)
        << "pixels differing from the screen at the end";
}

}  // namespace
