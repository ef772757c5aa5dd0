// Saves and opens a board of 10 pages (or as many as the first argument
// says) of 1,000 handwriting strokes of 100 points each, and prints both
// times as ratios to zlib alone deflating the same board content and
// inflating the saved file, in the same run, each the median of several
// runs after a warm-up. An open includes freeing the board it made, as
// replacing the open board does. The first open in the process, timed on
// its own before the others, finds no memory kept from an earlier board:
// it is printed beside the first inflate in the process, cold too, and
// beside the first write to as many fresh memory pages as it took, timed
// alone (on a virtual machine a fresh page can cost 50 us, so those pages,
// which any reader holding the board needs, outweigh the reading).
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/common/BenchTiming.h"
#include "bench/common/WavyStroke.h"
#include "board/elements/HandwriteElem.h"
#include "board/model/BoardDocument.h"
#include "board/pens/DrawPenRegistry.h"
#include "board/stream/DeflateOStream.h"

#ifdef _WIN32
#include <psapi.h>
#endif

namespace {

constexpr int kDefaultPages = 10;
constexpr int kMaxPages = 1000;
constexpr int kStrokesPerPage = 1000;
constexpr int kPointsPerStroke = 100;
constexpr int kSaveRounds = 5;
constexpr int kOpenRounds = 11;
constexpr size_t kPageBytes = 4096;

RefPtr<IDrawElem> Stroke(int page, int index, const IDrawPen& pen)
{
    return tamo::bench::WavyStroke({(index * 37) % 1200, (index * 53 + page) % 700, 128}, kPointsPerStroke,
                                   pen);
}

// zlib alone with the saver's own settings: the content in, the compressed
// bytes out into `out`, a buffer kept from run to run (a fresh one of the
// whole size would charge zlib for zeroing and faulting in its pages).
// Returns the compressed size.
size_t RawDeflate(const std::string& content, std::string& out)
{
    z_stream z{};
    deflateInit2(&z, DeflateOStream::kDefaultLevel, Z_DEFLATED, -DeflateOStream::kDefaultWindowBits,
                 DeflateOStream::kDefaultMemLevel, DeflateOStream::kDefaultStrategy);
    const size_t bound = deflateBound(&z, static_cast<uLong>(content.size()));
    if (out.size() < bound)
        out.resize(bound);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    z.avail_in = static_cast<uInt>(content.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    const size_t compressedBytes = z.total_out;
    deflateEnd(&z);
    return compressedBytes;
}

// zlib alone on the very bytes an open reads: the saved file, read from disk
// and inflated in the open's own 64 KiB steps into one reused buffer, the
// bare decompression. (Into a fresh buffer of the whole content the figure
// also holds the cost of faulting in new pages, large under Wine.)
size_t InflateFile(const std::string& path)
{
    constexpr size_t kStepBytes = 64 * 1024;
    std::ifstream file(path, std::ios::binary);
    const std::unique_ptr<char[]> in(new char[kStepBytes]);
    const std::unique_ptr<char[]> out(new char[kStepBytes]);
    z_stream z{};
    inflateInit2(&z, -DeflateOStream::kDefaultWindowBits);
    size_t total = 0;
    int result = Z_OK;
    while (result == Z_OK) {
        if (z.avail_in == 0) {
            file.read(in.get(), static_cast<std::streamsize>(kStepBytes));
            z.next_in = reinterpret_cast<Bytef*>(in.get());
            z.avail_in = static_cast<uInt>(file.gcount());
            if (z.avail_in == 0)
                break;
        }
        z.next_out = reinterpret_cast<Bytef*>(out.get());
        z.avail_out = static_cast<uInt>(kStepBytes);
        result = inflate(&z, Z_NO_FLUSH);
        total += kStepBytes - z.avail_out;
    }
    inflateEnd(&z);
    return result == Z_STREAM_END ? total : 0;
}

// A count that grows by one with each fresh page of memory the process
// takes: its page faults, or on Windows the pages of its working set (Wine
// does not count page faults; the open keeps what it took, in the memory
// kept for the next board and the heap). 0 where neither is known.
uint64_t PagesTakenCount()
{
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    return K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)
               ? static_cast<uint64_t>(counters.WorkingSetSize / kPageBytes)
               : 0;
#else
    rusage usage{};
    return getrusage(RUSAGE_SELF, &usage) == 0 ? static_cast<uint64_t>(usage.ru_minflt) : 0;
#endif
}

// The first write to `pages` fresh pages: one block that large comes
// straight from the system, untouched.
void TouchFreshPages(uint64_t pages)
{
    const size_t bytes = static_cast<size_t>(pages) * kPageBytes;
    const std::unique_ptr<volatile char[]> block(new volatile char[bytes]);
    for (size_t at = 0; at < bytes; at += kPageBytes)
        block[at] = 1;
}

// One run of `run`, timed like a round of the medians.
bench::Timing TimeOnce(const std::function<void()>& run)
{
    const double cpuStart = bench::ProcessCpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    run();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double cpu = bench::ProcessCpuSeconds() - cpuStart;
    return {wall, cpu, {wall}, {cpu}};
}

}  // namespace

int main(int argc, char** argv)
{
    int pages = kDefaultPages;
    if (argc > 1) {
        pages = std::atoi(argv[1]);
        if (argc > 2 || pages < 1 || pages > kMaxPages) {
            std::fprintf(stderr, "usage: board_file_bench [PAGES (1-%d, default %d)]\n", kMaxPages,
                         kDefaultPages);
            return 2;
        }
    }
    BoardDocument board;
    board.Clear();
    const RefPtr<IDrawPen> pen = DrawPenRegistry::Instance().CreatePen("brushpen");
    for (int page = 0; page < pages; ++page) {
        RefPtr<BoardPage> target = page == 0 ? board.GetPage(0) : board.NewPage(-1);
        for (int i = 0; i < kStrokesPerPage; ++i)
            target->AddElement(Stroke(page, i, *pen));
    }
    std::ostringstream contentStream;
    TaggedStream writer = TaggedStream::Writer(contentStream);
    WriteTaggedDocument(writer, board);
    const std::string content = contentStream.str();

    const std::string path = (std::filesystem::temp_directory_path() / "board-file-bench.wbx").string();
    // Each figure alternates round by round with its baseline, so a change
    // of load on a shared machine falls on both alike.
    std::string deflated;
    size_t compressedBytes = 0;
    const auto [save, deflate] = bench::MedianOfAlternatingRuns(
        kSaveRounds, [&] { board.Save(path.c_str()); },
        [&] { compressedBytes = RawDeflate(content, deflated); });
    const auto open = [&] {
        BoardDocument opened;
        opened.Open(path.c_str());
    };
    bool sameBytes = true;
    const bench::Timing firstInflate = TimeOnce([&] { sameBytes = InflateFile(path) == content.size(); });
    const uint64_t pagesBefore = PagesTakenCount();
    const bench::Timing firstOpen = TimeOnce(open);
    const uint64_t pagesAfter = PagesTakenCount();
    const uint64_t firstOpenPages = pagesAfter > pagesBefore ? pagesAfter - pagesBefore : 0;
    const bench::Timing freshPages = TimeOnce([&] { TouchFreshPages(firstOpenPages); });
    const auto [openStepped, inflate] = bench::MedianOfAlternatingRuns(
        kOpenRounds, open, [&] { sameBytes = sameBytes && InflateFile(path) == content.size(); });
    std::filesystem::remove(path);
    if (!sameBytes) {
        std::fprintf(stderr, "board_file_bench: the saved board does not inflate to its content\n");
        return 1;
    }

    std::printf("board of %d pages x %d strokes x %d points: %zu bytes, %zu compressed\n", pages,
                kStrokesPerPage, kPointsPerStroke, content.size(), compressedBytes);
    std::printf(
        "median of %d (save) and %d (open) runs after a warm-up, fastest and slowest run in brackets "
        "(goal: ratios within 1.50)\n",
        kSaveRounds, kOpenRounds);
    bench::PrintAgainst("save", save, "zlib deflate of the same bytes", deflate);
    bench::PrintAgainst("open", openStepped, "zlib inflate of the same bytes in 64 KiB steps", inflate);
    // The headlines: each round's ratio to its own baseline run, so a round
    // slowed by other load counts once (under Wine the CPU clock ticks in
    // 10 ms, coarse beside an open of a few pages, so the wall clock too).
    for (const bench::Clock clock : {bench::Clock::Cpu, bench::Clock::Wall}) {
        bench::PrintRatio("save", save, "zlib deflate", deflate, clock);
        bench::PrintRatio("open", openStepped, "zlib inflate", inflate, clock);
    }
    bench::PrintAgainst("first open", firstOpen, "the first zlib inflate in the process, likewise",
                        firstInflate);
    if (firstOpenPages > 0) {
        std::printf("first open took %llu fresh pages (%.1f MiB)\n",
                    static_cast<unsigned long long>(firstOpenPages),
                    static_cast<double>(firstOpenPages * kPageBytes) / (1024.0 * 1024.0));
        bench::PrintAgainst("first write to as many fresh pages alone", freshPages, "first open", firstOpen);
        bench::Timing reading = firstOpen;
        reading.wallSeconds = std::max(0.0, firstOpen.wallSeconds - freshPages.wallSeconds);
        reading.cpuSeconds = std::max(0.0, firstOpen.cpuSeconds - freshPages.cpuSeconds);
        reading.wallRounds = {reading.wallSeconds};
        reading.cpuRounds = {reading.cpuSeconds};
        bench::PrintAgainst("first open less its fresh pages", reading,
                            "the first zlib inflate in the process", firstInflate);
    }
    return 0;
}
