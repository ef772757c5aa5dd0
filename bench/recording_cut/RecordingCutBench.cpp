// recording_cut_bench SOURCE [CUTS [keep]]: cuts 2 s to 4 s out of SOURCE
// with the recording copier once as a warm-up, then CUTS times timed
// (default 3), and prints their total wall and CPU time; run-bench.sh sets it
// beside ffmpeg's, measured in the same run: Wine does not start Linux
// programs, so the baseline cannot be timed from here. Several cuts a process
// keep Wine's 10 ms CPU clock a small part of the figure. With CUTS 0 only
// the warm-up runs: the script times that process whole, on a one-second
// recording, as our start-up. Each cut goes to a new file (SOURCE.cutN.RVZ),
// as ffmpeg's does, so no cut pays for removing the one before (under Wine
// the wineserver frees its blocks); with `keep` they are left for the caller
// to remove, outside the wineserver CPU it measures.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <numeric>
#include <string>
#include <vector>

#include "bench/common/BenchTiming.h"
#include "replay/copier/CWmFileCopier.h"

namespace {

constexpr unsigned long long kCutBegin100ns = 20000000;
constexpr unsigned long long kCutEnd100ns = 40000000;
constexpr int kMaxCuts = 100;

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: recording_cut_bench SOURCE [CUTS [keep]]\n");
        return 2;
    }
    const std::wstring source = argv[1];
    const int cuts = argc > 2 ? std::clamp(_wtoi(argv[2]), 0, kMaxCuts) : 3;
    const bool keep = argc > 3 && std::wcscmp(argv[3], L"keep") == 0;
    std::vector<std::wstring> outputs;
    for (int i = 0; i <= cuts; ++i)
        outputs.push_back(source + L".cut" + std::to_wstring(i) + L".RVZ");
    for (const std::wstring& output : outputs)
        DeleteFileW(output.c_str());
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    bool failed = false;
    size_t next = 0;
    const auto run = [&] {
        morvu::CWmFileCopier copier;
        const std::wstring& output = outputs[next++];
        failed = failed || FAILED(copier.Copy(source.c_str(), output.c_str(), kCutBegin100ns, kCutEnd100ns));
    };
    bench::Timing ours;
    if (cuts > 0)
        ours = bench::MedianOfRuns(cuts, run);
    else
        run();
    CoUninitialize();
    if (!keep || failed) {
        for (const std::wstring& output : outputs)
            DeleteFileW(output.c_str());
    }
    if (failed) {
        std::fprintf(stderr, "recording_cut_bench: the copy failed\n");
        return 1;
    }
    // For the script that sets it beside ffmpeg's figures.
    std::printf("cuts %d wall %.6f cpu %.6f\n", cuts,
                std::accumulate(ours.wallRounds.begin(), ours.wallRounds.end(), 0.0),
                std::accumulate(ours.cpuRounds.begin(), ours.cpuRounds.end(), 0.0));
    return 0;
}
