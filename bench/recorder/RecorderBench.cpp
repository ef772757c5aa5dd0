// The programs of the recording benchmark (run-bench.sh): a lesson-like
// page over the whole screen, written on five times a second for the given
// time once the script says "go", and our recorder, in a process of its own
// so that it is charged only what recording costs, as ffmpeg is.
//
//     recorder_bench DIR SECONDS page
//         only shows and writes the page; the script records it with
//         ffmpeg or with "ours" beside it
//     recorder_bench DIR SECONDS ours MODULE PROFILE OUTPUT
//         records the screen (through our screen-capture server MODULE, as
//         the program does) with the test tone into OUTPUT with PROFILE,
//         for SECONDS from "go", previewing from before "ready" on
//     recorder_bench DIR SECONDS sync MODULE PROFILE OUTPUT
//         records as "ours" and writes a board mark every second at a known
//         wall-clock time, then reads the file back and prints how far each
//         stream's time is from the wall clock: the duration error, the
//         sound's and the screen stream's ends, and every board mark
//         (sync-check.sh runs it with all cores kept busy)
//
// It writes "ready-NAME" when set up and "done-NAME" when finished, and
// waits for "go-NAME"; the script measures the CPU time around that.
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "recorder/screen/ScreenServerPassword.h"
#include "recorder/screen/UserDataFolder.h"
#include "bench/common/ScreenServerSlot.h"
#include "bench/common/LessonPage.h"
#include "bench/common/ScriptSignals.h"
#include "platform/wmf/asf/AsfDemuxer.h"
#include "recorder/kernel/CEncKernel.h"
#include "recorder/profile/CEncProfile.h"
#include "recorder/screen/ScreenStreamFormat.h"
#include "recorder/source/CEncSourceGroupList.h"
#include "remote/net/EWSocketStub.h"
#include "remote/rfb/CAvException.h"
#include "remote/server/ScreenServerLauncher.h"

namespace {

using namespace morvu;
using tamo::bench::PumpMessagesFor;
using tamo::bench::WaitForFile;

constexpr auto kReadyTimeout = std::chrono::seconds(60);
constexpr auto kSettleTime = std::chrono::seconds(2);
constexpr wchar_t kToneDevice[] = L"Tamo Test Tone";

int Fail(const std::string& why)
{
    std::fprintf(stderr, "recorder_bench: %s\n", why.c_str());
    return 1;
}

std::wstring Widen(const std::string& text)
{
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

CEncSourceGroupList ToneOnly()
{
    CEncSource sound;
    sound.type = L"audio";
    sound.scheme = L"device";
    sound.input_source = kToneDevice;
    CEncSourceGroup group;
    group.name = L"bench";
    group.source.push_back(sound);
    CEncSourceGroupList list;
    list.source_group.push_back(group);
    return list;
}

// The kernel configured in the recording controller's order, previewing.
std::unique_ptr<CEncKernel> PrepareKernel(const std::string& password, const std::wstring& profilePath,
                                          const std::wstring& output)
{
    auto kernel = std::make_unique<CEncKernel>();
    kernel->SetScreenSuspended(false);
    kernel->SetSourceGroupList(ToneOnly());
    kernel->CheckSources();
    kernel->SetServer("", password.c_str());  // our own server, as the program reaches it
    kernel->SetColorMode(0);
    CEncProfile profile;
    profile.Load(profilePath);
    kernel->SetProfile(profile);
    if (!kernel->SetOutputFile(output))
        throw std::runtime_error("cannot open the output file");
    kernel->SetDisplay(nullptr);
    kernel->EnablePreview(false);
    kernel->PrepareEncode();
    kernel->BuildWriterAndGraph();
    kernel->StartPreview();
    // The screen connects beside this thread: the recording is measured
    // once it has, and a screen that could not be reached fails the run.
    constexpr DWORD kConnectWaitMs = 40000;
    constexpr DWORD kConnectStepMs = 20;
    const ULONGLONG deadline = GetTickCount64() + kConnectWaitMs;
    while (kernel->IsScreenConnecting() && GetTickCount64() < deadline)
        Sleep(kConnectStepMs);
    kernel->ThrowScreenFailure();
    if (!kernel->IsScreenConnected())
        throw std::runtime_error("the screen did not connect");
    return kernel;
}

// Dispatches messages for `time` as a program's message loop does: asleep
// until a message comes, not waking to look.
void WaitWithMessagesFor(std::chrono::milliseconds time)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + time;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0)
            return;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left), QS_ALLINPUT);
    }
}

// Writes on the page for `seconds` once the script says go.
bool WriteLesson(HWND page, const std::string& dir, const std::string& name, int seconds)
{
    std::ofstream(dir + "\\ready-" + name) << "ready\n";
    if (!WaitForFile(dir + "\\go-" + name, kReadyTimeout))
        return false;
    // Woken only by its timer: what the page costs the wineserver is taken
    // off both sides, so the less it wobbles the better.
    SetTimer(page, tamo::bench::kLessonStepTimer, tamo::bench::kLessonStepIntervalMs, nullptr);
    WaitWithMessagesFor(std::chrono::seconds(seconds));
    KillTimer(page, tamo::bench::kLessonStepTimer);
    return true;
}

// Starts our screen server from a folder of its own with a sealed password;
// the returned object stops it.
struct StartedServer {
    std::string module;
    std::string password;
    ~StartedServer()
    {
        if (!module.empty())
            StopScreenServer(module, kScreenServerStopWaitMs);
    }
};

std::string StartServer(const std::string& dir, const char* source, StartedServer* started)
{
    const std::string folder = dir + "\\deskfeed\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string module = folder + kScreenServerFile;
    if (!CopyFileA(source, module.c_str(), FALSE))
        return "cannot copy " + std::string(source);
    // The module's folder is also its %APPDATA%, where it finds the sealed password.
    SetEnvironmentVariableA("APPDATA", folder.c_str());
    started->password = LoadOrCreateScreenServerPassword(UserDataFolder());
    if (!tamo::bench::WaitForNoScreenServer(tamo::bench::kServerSlotWaitMs))
        return "another screen server keeps running";
    if (!StartScreenServer(module))
        return "the screen server did not start";
    started->module = module;
    if (!tamo::bench::WaitForPublishedPort(tamo::bench::kPublishedPortWaitMs))
        return "the screen server published no port";
    return {};
}

int RecordOurs(const std::string& dir, int seconds, char** argv)
{
    StartedServer server;
    const std::string failure = StartServer(dir, argv[4], &server);
    if (!failure.empty())
        return Fail(failure);

    std::unique_ptr<CEncKernel> kernel;
    try {
        kernel = PrepareKernel(server.password, Widen(argv[5]), Widen(argv[6]));
        PumpMessagesFor(kSettleTime);
        std::ofstream(dir + "\\ready-ours") << "ready\n";
        if (!WaitForFile(dir + "\\go-ours", kReadyTimeout))
            return Fail("no go from the script");
        // Recording starts at the go, as ffmpeg's does: its first full
        // screen is charged to it too.
        kernel->Start();
        WaitWithMessagesFor(std::chrono::seconds(seconds));
        kernel->Stop();
        kernel.reset();
    } catch (const CAvException& e) {
        return Fail("recording failed: " + e.GetText());
    } catch (const std::exception& e) {
        return Fail(std::string("recording failed: ") + e.what());
    }
    std::ofstream(dir + "\\done-ours") << "done\n";
    // The screen server runs on until the script has read its CPU time.
    if (!WaitForFile(dir + "\\measured-ours", kReadyTimeout))
        return Fail("the script did not measure");
    return 0;
}

// --- sync: how far each stream's time is from the wall clock ----------------

constexpr auto kMarkInterval = std::chrono::milliseconds(1000);
// The goals: the file lasts as long as writing went on, and no stream is
// more than one video frame from another.
constexpr double kDurationGoalMs = 500;
constexpr double kStreamGoalMs = 40;

double MsSince(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

struct StreamTimes {
    std::vector<double> audioStartsMs;
    std::vector<double> audioLengthsMs;  // by the bytes and the stream's byte rate
    std::vector<double> screenMs;        // screen chunks and keep-alives
    std::vector<double> boardMs;         // board samples, in file order
    double fileDurationMs = 0;
};

StreamTimes ReadStreamTimes(const std::wstring& path)
{
    using namespace tamo::wmf::asf;
    AsfFileInput input{std::filesystem::path(path)};
    AsfDemuxer demuxer(input);
    StreamTimes times;
    times.fileDurationMs = static_cast<double>(demuxer.Info().Duration100ns()) / 10000;
    AsfMediaObject object;
    while (demuxer.Next(object)) {
        const AsfStreamInfo* stream = demuxer.Info().Stream(object.streamNumber);
        const auto ms = static_cast<double>(object.presentationMs);
        if (stream && stream->kind == AsfStreamKind::kAudio) {
            constexpr std::size_t kByteRateOffset = 8;  // WAVEFORMATEX nAvgBytesPerSec
            const std::vector<std::uint8_t>& format = stream->mediaType.format;
            const std::uint32_t bytesPerSecond =
                format.size() >= kByteRateOffset + 4
                    ? static_cast<std::uint32_t>(format[8] | format[9] << 8 | format[10] << 16 |
                                                 static_cast<std::uint32_t>(format[11]) << 24)
                    : 0;
            if (bytesPerSecond == 0)
                throw std::runtime_error("the sound stream has no byte rate");
            times.audioStartsMs.push_back(ms);
            times.audioLengthsMs.push_back(static_cast<double>(object.data.size()) * 1000 / bytesPerSecond);
        } else if (object.streamNumber == screenstream::kStreamNumber && object.data.size() >= 2) {
            const auto word = static_cast<std::uint16_t>(object.data[0] | object.data[1] << 8);
            if ((word & screenstream::kKindMask) == screenstream::kBoardEventKind)
                times.boardMs.push_back(ms);
            else
                times.screenMs.push_back(ms);
        }
    }
    return times;
}

int RecordSync(HWND page, const std::string& dir, int seconds, char** argv)
{
    StartedServer server;
    const std::string failure = StartServer(dir, argv[4], &server);
    if (!failure.empty())
        return Fail(failure);
    const std::wstring output = Widen(argv[6]);

    using Clock = std::chrono::steady_clock;
    std::vector<double> marksMs;  // wall time of each board mark since writing began
    double startCallMs = 0;
    double stopCallMs = 0;
    double wallMs = 0;
    try {
        std::unique_ptr<CEncKernel> kernel = PrepareKernel(server.password, Widen(argv[5]), output);
        PumpMessagesFor(kSettleTime);
        SetTimer(page, tamo::bench::kLessonStepTimer, tamo::bench::kLessonStepIntervalMs, nullptr);
        const Clock::time_point beforeStart = Clock::now();
        kernel->Start();
        // The reference clock starts inside Start: its zero lies between
        // these two readings. Marks are timed from the later one.
        const Clock::time_point began = Clock::now();
        startCallMs = MsSince(beforeStart, began);
        const Clock::time_point end = began + std::chrono::seconds(seconds);
        const std::uint8_t mark[] = {'M', 'A', 'R', 'K'};
        // The board's key point at the start, as the program writes it: the
        // first board sample of a recording is placed at 0 whenever it comes.
        kernel->WriteDataSample(mark, sizeof mark, DataSampleKey::Key);
        for (Clock::time_point next = began + kMarkInterval; next < end; next += kMarkInterval) {
            PumpMessagesFor(std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()));
            const Clock::time_point at = Clock::now();
            kernel->WriteDataSample(mark, sizeof mark, DataSampleKey::Ordinary);
            marksMs.push_back(MsSince(began, at));
        }
        PumpMessagesFor(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()));
        KillTimer(page, tamo::bench::kLessonStepTimer);
        const Clock::time_point beforeStop = Clock::now();
        kernel->Stop();
        stopCallMs = MsSince(beforeStop, Clock::now());
        wallMs = MsSince(began, beforeStop);
    } catch (const CAvException& e) {
        return Fail("recording failed: " + e.GetText());
    } catch (const std::exception& e) {
        return Fail(std::string("recording failed: ") + e.what());
    }

    StreamTimes times;
    try {
        times = ReadStreamTimes(output);
    } catch (const std::exception& e) {
        return Fail(std::string("the recording cannot be read back: ") + e.what());
    }
    if (!times.boardMs.empty())
        times.boardMs.erase(times.boardMs.begin());  // the key point at 0
    if (times.audioStartsMs.size() < 2 || times.screenMs.empty() || marksMs.empty() ||
        times.boardMs.size() != marksMs.size())
        return Fail("the recording lacks sound, screen or board marks (" +
                    std::to_string(times.boardMs.size()) + " of " + std::to_string(marksMs.size()) +
                    " marks)");
    // The reference clock's zero against the wall clock: the board marks'
    // stamps minus their wall times, the same for all when no clock drifts.
    std::vector<double> boardOffsetsMs;
    for (std::size_t i = 0; i < marksMs.size(); ++i)
        boardOffsetsMs.push_back(times.boardMs[i] - marksMs[i]);
    const auto [lowest, highest] = std::minmax_element(boardOffsetsMs.begin(), boardOffsetsMs.end());
    std::vector<double> sorted = boardOffsetsMs;
    std::sort(sorted.begin(), sorted.end());
    const double zeroMs = sorted[sorted.size() / 2];
    const double boardSpreadMs = *highest - *lowest;
    const double driftMs = boardOffsetsMs.back() - boardOffsetsMs.front();
    // How long writing went on by the reference clock: to the moment Stop was asked for.
    const double recordedMs = wallMs + zeroMs;
    // Sound is stamped by its sample count: a sample that does not begin
    // where the one before ended is where the sound left the clock.
    double audioJumpMs = 0;
    for (std::size_t i = 1; i < times.audioStartsMs.size(); ++i)
        audioJumpMs = std::max(audioJumpMs, std::fabs(times.audioStartsMs[i] - times.audioStartsMs[i - 1] -
                                                      times.audioLengthsMs[i - 1]));
    const double audioEndMs = times.audioStartsMs.back() + times.audioLengthsMs.back();
    const double longestSoundMs = *std::max_element(times.audioLengthsMs.begin(), times.audioLengthsMs.end());
    // At Stop the sound ends within the one sample it was capturing when it
    // kept to the clock over the whole lesson: a drift would have piled up.
    const double soundEndMs = audioEndMs - recordedMs;
    const bool soundEndsAtStop = soundEndMs > -kStreamGoalMs && soundEndMs < longestSoundMs + kStreamGoalMs;
    const double screenEndMs = *std::max_element(times.screenMs.begin(), times.screenMs.end());
    const double durationErrorMs = times.fileDurationMs - recordedMs;

    std::printf("sync check: %d s of lesson recorded (Start took %.0f ms, Stop %.0f ms)\n", seconds,
                startCallMs, stopCallMs);
    std::printf(
        "reference clock: board marks %zu, stamp minus wall time %+.0f ms (spread %.0f ms, drift first "
        "to last %+.0f ms)\n",
        marksMs.size(), zeroMs, boardSpreadMs, driftMs);
    std::printf("file duration %.3f s, writing went on for %.3f s: error %+.0f ms (goal within %.0f ms)\n",
                times.fileDurationMs / 1000, recordedMs / 1000, durationErrorMs, kDurationGoalMs);
    std::printf(
        "sound: %zu samples, the first at %.0f ms; largest step off the sample count %.0f ms; ends %+.0f "
        "ms after the reference clock at Stop (a sample lasts up to %.0f ms)\n",
        times.audioStartsMs.size(), times.audioStartsMs.front(), audioJumpMs, soundEndMs, longestSoundMs);
    std::printf("screen stream: last sample %+.0f ms from the reference clock at Stop\n",
                screenEndMs - recordedMs);
    const bool held = std::fabs(durationErrorMs) <= kDurationGoalMs && soundEndsAtStop &&
                      audioJumpMs <= kStreamGoalMs && boardSpreadMs <= kStreamGoalMs;
    if (!held)
        return Fail("sync: OUTSIDE the goals");
    std::printf("sync: within the goals\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return Fail("usage: recorder_bench DIR SECONDS ours|sync MODULE PROFILE OUTPUT | DIR SECONDS page");
    const EWSocketStub winsock;
    // Backslashes only: the module's data folder must be an absolute Windows path.
    std::string dir = argv[1];
    std::replace(dir.begin(), dir.end(), '/', '\\');
    const int seconds = std::atoi(argv[2]);
    const std::string mode = argv[3];
    if (seconds <= 0)
        return Fail("SECONDS must be positive");
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (mode == "ours" && argc >= 7) {
        const int result = RecordOurs(dir, seconds, argv);
        CoUninitialize();
        return result;
    }
    HWND page = tamo::bench::ShowLessonPage();
    PumpMessagesFor(std::chrono::milliseconds(500));
    int result = 0;
    if (mode == "sync" && argc >= 7) {
        result = RecordSync(page, dir, seconds, argv);
    } else if (mode == "page") {
        if (!WriteLesson(page, dir, "page", seconds))
            result = Fail("no go from the script");
        else
            std::ofstream(dir + "\\done-page") << "done\n";
    } else {
        result = Fail("unknown mode " + mode);
    }
    DestroyWindow(page);
    CoUninitialize();
    return result;
}
