#pragma once
// Timing shared by the benchmarks: one warm-up run, then the median of N
// timed runs on both the wall clock and the process's CPU time, so a figure
// and the baseline it is compared with are measured the same way.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/time.h>
#endif

namespace bench {

struct Timing {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    // The fastest and the slowest timed run on the wall clock: how far the
    // runs spread around the median (both 0 where not measured).
    double wallLowSeconds = 0;
    double wallHighSeconds = 0;
};

// CPU time of the whole process, user and kernel; on POSIX also that of the
// child processes it has waited for, so a baseline run as another program
// (ffmpeg, say) is measured on the same clock.
inline double ProcessCpuSeconds()
{
#ifdef _WIN32
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0;
    const auto ticks = [](const FILETIME& t) {
        return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) |
                                   t.dwLowDateTime);
    };
    constexpr double kTicksPerSecond = 1e7;  // FILETIME counts 100 ns
    return (ticks(kernel) + ticks(user)) / kTicksPerSecond;
#else
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    double total = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        if (getrusage(who, &usage) == 0)
            total += seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }
    return total;
#endif
}

inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The medians of the runs' clocks, with the spread of the wall clock.
inline Timing Summary(const std::vector<double>& wall, const std::vector<double>& cpu)
{
    if (wall.empty())
        return {};
    const auto [low, high] = std::minmax_element(wall.begin(), wall.end());
    return {Median(wall), Median(cpu), *low, *high};
}

// Runs `run` once unmeasured, then `rounds` times measured.
inline Timing MedianOfRuns(int rounds, const std::function<void()>& run)
{
    run();
    std::vector<double> wall;
    std::vector<double> cpu;
    for (int round = 0; round < rounds; ++round) {
        const double cpuStart = ProcessCpuSeconds();
        const auto wallStart = std::chrono::steady_clock::now();
        run();
        wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count());
        cpu.push_back(ProcessCpuSeconds() - cpuStart);
    }
    return Summary(wall, cpu);
}

// Like MedianOfRuns for a figure and its baseline at once: each round times
// one run of each, so a change of load on a shared machine falls on both.
inline std::pair<Timing, Timing> MedianOfAlternatingRuns(int rounds, const std::function<void()>& measured,
                                                         const std::function<void()>& baseline)
{
    measured();
    baseline();
    std::vector<double> wall[2];
    std::vector<double> cpu[2];
    for (int round = 0; round < rounds; ++round) {
        for (int which = 0; which < 2; ++which) {
            const double cpuStart = ProcessCpuSeconds();
            const auto wallStart = std::chrono::steady_clock::now();
            (which == 0 ? measured : baseline)();
            wall[which].push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count());
            cpu[which].push_back(ProcessCpuSeconds() - cpuStart);
        }
    }
    return {Summary(wall[0], cpu[0]), Summary(wall[1], cpu[1])};
}

// One line: both figures (the wall clock's spread over the runs in brackets
// where measured), then the ratio of each clock against the baseline.
inline void PrintAgainst(const char* what, const Timing& measured, const char* baselineName,
                         const Timing& baseline)
{
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    constexpr double kMs = 1000;
    const auto spread = [](const Timing& timing) {
        char text[64] = "";
        if (timing.wallHighSeconds > 0)
            std::snprintf(text, sizeof text, " (%.3f-%.3f)", timing.wallLowSeconds * kMs,
                          timing.wallHighSeconds * kMs);
        return std::string(text);
    };
    std::printf(
        "%s: wall %.3f ms%s, cpu %.3f ms; %s: wall %.3f ms%s, cpu %.3f ms; ratio wall %.2f, cpu %.2f\n", what,
        measured.wallSeconds * kMs, spread(measured).c_str(), measured.cpuSeconds * kMs, baselineName,
        baseline.wallSeconds * kMs, spread(baseline).c_str(), baseline.cpuSeconds * kMs,
        ratio(measured.wallSeconds, baseline.wallSeconds), ratio(measured.cpuSeconds, baseline.cpuSeconds));
}

}  // namespace bench
