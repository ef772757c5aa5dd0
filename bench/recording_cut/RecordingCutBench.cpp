// recording_cut_bench SOURCE [ROUNDS]: the median time (after a warm-up) of
// cutting 2 s to 4 s out of SOURCE with the recording copier. run-bench.sh
// sets it beside ffmpeg's, measured the same way in the same run: Wine does
// not start Linux programs, so the baseline cannot be timed from here.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>

#include "bench/common/BenchTiming.h"
#include "replay/copier/CWmFileCopier.h"

namespace {

constexpr unsigned long long kCutBegin100ns = 20000000;
constexpr unsigned long long kCutEnd100ns = 40000000;

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: recording_cut_bench SOURCE [ROUNDS]\n");
        return 2;
    }
    const std::wstring source = argv[1];
    const std::wstring cut = source + L".cut.RVZ";
    const int rounds = argc > 2 ? std::max(1, _wtoi(argv[2])) : 5;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    bool failed = false;
    const bench::Timing ours = bench::MedianOfRuns(rounds, [&] {
        DeleteFileW(cut.c_str());
        morvu::CWmFileCopier copier;
        failed = failed || FAILED(copier.Copy(source.c_str(), cut.c_str(), kCutBegin100ns, kCutEnd100ns));
    });
    DeleteFileW(cut.c_str());
    CoUninitialize();
    if (failed) {
        std::fprintf(stderr, "recording_cut_bench: the copy failed\n");
        return 1;
    }
    // For the script that sets it beside ffmpeg's figures.
    std::printf("median wall %.6f cpu %.6f\n", ours.wallSeconds, ours.cpuSeconds);
    return 0;
}
