#pragma once
// Timing shared by the benchmarks: one warm-up run, then the median of N
// timed runs on both the wall clock and the process's CPU time, so a figure
// and the baseline it is compared with are measured the same way. The
// spread of the rounds is printed beside each median.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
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
    double wallSeconds = 0;  // medians
    double cpuSeconds = 0;
    std::vector<double> wallRounds;  // each timed round's wall time, in order
    std::vector<double> cpuRounds;   // and its CPU time

    double WallLowest() const
    {
        return wallRounds.empty() ? 0 : *std::min_element(wallRounds.begin(), wallRounds.end());
    }
    double WallHighest() const
    {
        return wallRounds.empty() ? 0 : *std::max_element(wallRounds.begin(), wallRounds.end());
    }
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
    return {Median(wall), Median(cpu), wall, cpu};
}

// Like MedianOfRuns for several runs at once: each round times one run of
// each in turn, so a change of load on a shared machine falls on all of them.
inline std::vector<Timing> MedianOfAlternatingRuns(int rounds, const std::vector<std::function<void()>>& runs)
{
    for (const auto& run : runs)
        run();
    std::vector<std::vector<double>> wall(runs.size());
    std::vector<std::vector<double>> cpu(runs.size());
    for (int round = 0; round < rounds; ++round) {
        for (size_t which = 0; which < runs.size(); ++which) {
            const double cpuStart = ProcessCpuSeconds();
            const auto wallStart = std::chrono::steady_clock::now();
            runs[which]();
            wall[which].push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count());
            cpu[which].push_back(ProcessCpuSeconds() - cpuStart);
        }
    }
    std::vector<Timing> timings;
    for (size_t which = 0; which < runs.size(); ++which)
        timings.push_back({Median(wall[which]), Median(cpu[which]), wall[which], cpu[which]});
    return timings;
}

// A figure and its baseline, alternating.
inline std::pair<Timing, Timing> MedianOfAlternatingRuns(int rounds, const std::function<void()>& measured,
                                                         const std::function<void()>& baseline)
{
    auto timings = MedianOfAlternatingRuns(rounds, {measured, baseline});
    return {std::move(timings[0]), std::move(timings[1])};
}

enum class Clock { Wall = 1, Cpu };

// The lowest and highest ratio of a round's time to the baseline's in the
// same round (alternating runs), or {0, 0} when the rounds do not pair.
inline std::pair<double, double> RoundRatioRange(const Timing& measured, const Timing& baseline,
                                                 Clock clock = Clock::Wall)
{
    const std::vector<double>& a = clock == Clock::Wall ? measured.wallRounds : measured.cpuRounds;
    const std::vector<double>& b = clock == Clock::Wall ? baseline.wallRounds : baseline.cpuRounds;
    if (a.empty() || a.size() != b.size())
        return {0, 0};
    double lowest = 0;
    double highest = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double r = b[i] > 0 ? a[i] / b[i] : 0;
        lowest = i == 0 ? r : std::min(lowest, r);
        highest = i == 0 ? r : std::max(highest, r);
    }
    return {lowest, highest};
}

// The headline of a comparison: the median of the per-round ratios on one
// clock, with their spread, so a round slowed by other load counts once.
inline double MedianRoundRatio(const Timing& measured, const Timing& baseline, Clock clock)
{
    const std::vector<double>& a = clock == Clock::Wall ? measured.wallRounds : measured.cpuRounds;
    const std::vector<double>& b = clock == Clock::Wall ? baseline.wallRounds : baseline.cpuRounds;
    if (a.empty() || a.size() != b.size())
        return 0;
    std::vector<double> ratios;
    for (size_t i = 0; i < a.size(); ++i)
        ratios.push_back(b[i] > 0 ? a[i] / b[i] : 0);
    return Median(ratios);
}

inline void PrintRatio(const char* what, const Timing& measured, const char* baselineName,
                       const Timing& baseline, Clock clock)
{
    const auto range = RoundRatioRange(measured, baseline, clock);
    std::printf("%s / %s (%s): %.2f (rounds %.2f-%.2f, %zu rounds)\n", what, baselineName,
                clock == Clock::Wall ? "wall" : "cpu", MedianRoundRatio(measured, baseline, clock),
                range.first, range.second, measured.wallRounds.size());
}

// One line: both figures with the range of their rounds' wall times, then
// the ratio of each clock against the baseline.
inline void PrintAgainst(const char* what, const Timing& measured, const char* baselineName,
                         const Timing& baseline)
{
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    constexpr double kMs = 1000;
    std::printf(
        "%s: wall %.3f ms (%.3f-%.3f), cpu %.3f ms; %s: wall %.3f ms (%.3f-%.3f), cpu %.3f ms; "
        "ratio wall %.2f, cpu %.2f\n",
        what, measured.wallSeconds * kMs, measured.WallLowest() * kMs, measured.WallHighest() * kMs,
        measured.cpuSeconds * kMs, baselineName, baseline.wallSeconds * kMs, baseline.WallLowest() * kMs,
        baseline.WallHighest() * kMs, baseline.cpuSeconds * kMs,
        ratio(measured.wallSeconds, baseline.wallSeconds), ratio(measured.cpuSeconds, baseline.cpuSeconds));
}

}  // namespace bench
