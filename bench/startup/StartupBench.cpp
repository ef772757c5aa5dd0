// Start-up time to the first window: the program against Wine's notepad,
// alternating round by round after one warm-up of each, with the working set
// of each process when its first window shows.
//
//     startup_bench PROGRAM [ROUNDS]
//
// PROGRAM is the staged TamoPresenter.exe (its components beside it). After
// each round the program is ended and the screen server it started is
// stopped (untimed), so every round starts with none running, as a user's
// first start of the day does. Prints the median, lowest and highest of each
// and the ratios of the medians.
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "remote/server/ScreenServerLauncher.h"

namespace {

constexpr int kDefaultRounds = 7;
constexpr DWORD kWindowWaitMs = 60000;
constexpr DWORD kWindowPollMs = 2;
constexpr DWORD kExitWaitMs = 10000;
// How long a screen server the program may have just created is given to
// take its instance mutex before it is stopped.
constexpr DWORD kServerAppearWaitMs = 3000;

struct Sample {
    double ms = 0;
    double workingSetMb = 0;
};

struct WindowSearch {
    DWORD processId;
    bool found;
};

BOOL CALLBACK FindVisibleWindow(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<WindowSearch*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->processId && IsWindowVisible(window)) {
        search->found = true;
        return FALSE;
    }
    return TRUE;
}

bool HasVisibleWindow(DWORD processId)
{
    WindowSearch search{processId, false};
    EnumWindows(FindVisibleWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool InstanceMutexExists()
{
    HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, morvu::kScreenServerMutex);
    if (!mutex)
        return false;
    CloseHandle(mutex);
    return true;
}

// Starts the program, times it to its first visible window and reads its
// working set then; ends it. False with the reason on stderr on failure.
bool RunOnce(const std::string& program, bool ourProgram, Sample* sample)
{
    std::string commandLine = "\"" + program + "\"";
    std::vector<char> writable(commandLine.begin(), commandLine.end());
    writable.push_back('\0');
    const std::string folder = program.substr(0, program.find_last_of("\\/") + 1);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const auto began = std::chrono::steady_clock::now();
    if (!CreateProcessA(program.c_str(), writable.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                        &startup, &process)) {
        std::fprintf(stderr, "startup_bench: cannot start %s (error %lu)\n", program.c_str(),
                     static_cast<unsigned long>(GetLastError()));
        return false;
    }
    CloseHandle(process.hThread);
    bool shown = false;
    for (;;) {
        if (HasVisibleWindow(process.dwProcessId)) {
            shown = true;
            break;
        }
        if (std::chrono::steady_clock::now() - began > std::chrono::milliseconds(kWindowWaitMs) ||
            WaitForSingleObject(process.hProcess, kWindowPollMs) == WAIT_OBJECT_0)
            break;
    }
    sample->ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(process.hProcess, &counters, sizeof counters))
        sample->workingSetMb = static_cast<double>(counters.WorkingSetSize) / (1024.0 * 1024.0);
    TerminateProcess(process.hProcess, 0);
    WaitForSingleObject(process.hProcess, kExitWaitMs);
    CloseHandle(process.hProcess);
    if (ourProgram) {
        // The server the program started outlives it: end it untimed.
        const ULONGLONG deadline = GetTickCount64() + kServerAppearWaitMs;
        while (!InstanceMutexExists() && GetTickCount64() < deadline)
            Sleep(20);
        if (!StopScreenServer(folder + morvu::kScreenServerFile, morvu::kScreenServerStopWaitMs)) {
            std::fprintf(stderr, "startup_bench: the program's screen server does not end\n");
            return false;
        }
    }
    if (!shown)
        std::fprintf(stderr, "startup_bench: %s showed no window\n", program.c_str());
    return shown;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void PrintRow(const char* name, const std::vector<Sample>& samples)
{
    std::vector<double> ms;
    std::vector<double> mb;
    for (const Sample& s : samples) {
        ms.push_back(s.ms);
        mb.push_back(s.workingSetMb);
    }
    std::printf(
        "%-14s first window: median %7.1f ms (%7.1f to %7.1f); working set: median %6.1f MB (%6.1f to "
        "%6.1f)\n",
        name, Median(ms), *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()),
        Median(mb), *std::min_element(mb.begin(), mb.end()), *std::max_element(mb.begin(), mb.end()));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: startup_bench PROGRAM [ROUNDS]\n");
        return 2;
    }
    const std::string program = argv[1];
    const int rounds = argc > 2 ? std::atoi(argv[2]) : kDefaultRounds;
    if (rounds < 1) {
        std::fprintf(stderr, "startup_bench: ROUNDS must be positive\n");
        return 2;
    }
    char system[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryA(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        std::fprintf(stderr, "startup_bench: no system folder\n");
        return 1;
    }
    const std::string notepad = std::string(system) + "\\notepad.exe";
    if (InstanceMutexExists() &&
        !StopScreenServer(program.substr(0, program.find_last_of("\\/") + 1) + morvu::kScreenServerFile,
                          morvu::kScreenServerStopWaitMs)) {
        std::fprintf(stderr, "startup_bench: a screen server runs and does not end\n");
        return 1;
    }

    std::vector<Sample> ours;
    std::vector<Sample> theirs;
    for (int round = 0; round <= rounds; ++round) {
        Sample a;
        Sample b;
        if (!RunOnce(program, true, &a) || !RunOnce(notepad, false, &b))
            return 1;
        if (round == 0)
            continue;  // the warm-up
        ours.push_back(a);
        theirs.push_back(b);
    }
    std::printf("start-up to the first visible window, %d rounds after a warm-up, alternating\n", rounds);
    PrintRow("TamoPresenter", ours);
    PrintRow("notepad", theirs);
    std::vector<double> oursMs;
    std::vector<double> theirsMs;
    std::vector<double> oursMb;
    std::vector<double> theirsMb;
    for (int i = 0; i < rounds; ++i) {
        oursMs.push_back(ours[static_cast<std::size_t>(i)].ms);
        theirsMs.push_back(theirs[static_cast<std::size_t>(i)].ms);
        oursMb.push_back(ours[static_cast<std::size_t>(i)].workingSetMb);
        theirsMb.push_back(theirs[static_cast<std::size_t>(i)].workingSetMb);
    }
    const double theirMs = Median(theirsMs);
    const double theirMb = Median(theirsMb);
    std::printf("ratio: time %.2f, working set %.2f (TamoPresenter / notepad; time goal 1.50)\n",
                theirMs > 0 ? Median(oursMs) / theirMs : 0.0, theirMb > 0 ? Median(oursMb) / theirMb : 0.0);
    return 0;
}
