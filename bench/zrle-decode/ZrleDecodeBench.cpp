// Decodes a captured server stream (see capture.py) through the update
// reader and the ZRLE decoder into a memory frame, and prints the decoding
// rate with its ratio to a plain zlib inflate of the same capture measured the
// same way in the same run. Beside them it times storing the same
// rectangles' pixels into the frame and nothing else: the part of decoding
// that no decoder avoids, which on a capture of many small rectangles is a
// large share of the ratio.
//
//     zrle_decode_bench CAPTURE [--runs N] [--png FRAME.png]

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <png.h>
#include <zlib.h>

#include "CaptureSource.h"
#include "bench/common/BenchTiming.h"
#include "remote/decode/ZrleDecoder.h"
#include "remote/rfb/CAvRenderer.h"
#include "remote/display/MemoryFrameDisplay.h"

namespace morvu::bench {
namespace {

// A ZRLE rectangle as it was drawn: into a frame of this size.
struct DrawnRect {
    Rect rect;
    int frameWidth;
    int frameHeight;
};

class CountingDisplay : public MemoryFrameDisplay {
public:
    void Resize(int newWidth, int newHeight) override
    {
        MemoryFrameDisplay::Resize(newWidth, newHeight);
        width = newWidth;
        height = newHeight;
    }
    void EndRect(const Rect& rect, int encoding) override
    {
        pixels += static_cast<std::uint64_t>(rect.Area());
        if (zrleRects && encoding == ZrleDecoder::kEncoding)
            zrleRects->push_back({rect, width, height});
    }
    std::uint64_t pixels = 0;
    std::vector<DrawnRect>* zrleRects = nullptr;  // where given, the ZRLE rectangles drawn
    int width = 0;                                // the frame's size now
    int height = 0;
};

struct DecodeRun {
    std::string failure;  // the reader's error text; empty when the capture decoded
    std::uint64_t pixels = 0;
    std::vector<CaptureSource::Section> sections;
    MemoryFrameDisplay::Frame frame;
};

enum class FinalFrame { Keep, Drop };

DecodeRun Decode(const CaptureFile& capture, CountingDisplay& display, FinalFrame finalFrame)
{
    display.pixels = 0;
    RefPtr<CaptureSource> source(
        new CaptureSource(capture.info, capture.stream.data(), capture.stream.size()));
    if (finalFrame == FinalFrame::Keep)
        source->KeepSections();
    CAvRenderer reader;
    reader.SetDisplay(&display);
    reader.SetRefreshInterval(0);
    DecodeRun run;
    reader.SetErrorHandler([&run](const CAvException& e) { run.failure = e.GetText(); });
    reader.RunToEnd(CRfbConnParams{}, source.Get());
    run.pixels = display.pixels;
    run.sections = source->Sections();
    if (finalFrame == FinalFrame::Keep)
        run.frame = display.Snapshot();
    return run;
}

// The reference: inflating the capture's compressed sections through one
// zlib stream in the reader's 64 KiB steps, nothing else. Like the reader's
// stream it skips the checksum, which a stream that never ends never checks:
// computing it here would count work the decoder does not do.
std::uint64_t InflateOnly(const CaptureFile& capture, const std::vector<CaptureSource::Section>& sections)
{
    std::vector<std::uint8_t> out(65536);
    z_stream zs{};
    inflateInit(&zs);
    inflateValidate(&zs, 0);
    std::uint64_t inflatedBytes = 0;
    for (const auto& section : sections) {
        zs.next_in = const_cast<std::uint8_t*>(capture.stream.data() + section.offset);
        zs.avail_in = section.length;
        do {
            zs.next_out = out.data();
            zs.avail_out = static_cast<uInt>(out.size());
            if (inflate(&zs, Z_SYNC_FLUSH) != Z_OK)
                break;
            inflatedBytes += out.size() - zs.avail_out;
        } while (zs.avail_in > 0 || zs.avail_out == 0);
    }
    inflateEnd(&zs);
    return inflatedBytes;
}

// The frame's floor: each rectangle's rows filled with one byte value, a
// new one for each rectangle, the way the decoder reaches the frame (held
// once a rectangle here, once a tile by the decoder). The frame takes the
// size each rectangle was drawn at, as the desktop changed size.
void StoreOnly(CountingDisplay& display, const std::vector<DrawnRect>& drawn)
{
    int value = 0;
    for (const auto& [rect, frameWidth, frameHeight] : drawn) {
        if (frameWidth != display.width || frameHeight != display.height)
            display.Resize(frameWidth, frameHeight);
        IAvDisplay::FrameRows rows;
        if (!display.HoldFrameRows(rect, &rows))
            throw std::runtime_error("the display does not offer its frame");
        const std::size_t rowBytes = static_cast<std::size_t>(rect.Width()) * rows.bytesPerPixel;
        std::uint8_t* row = rows.first;
        for (int y = rect.top; y < rect.bottom; ++y, row += rows.strideBytes)
            std::memset(row, value, rowBytes);
        display.ReleaseFrameRows();
        value = (value + 1) & 0xFF;
    }
}

// The frame as 8-bit RGB, whatever its pixel format.
bool WritePng(const char* path, const MemoryFrameDisplay::Frame& frame)
{
    FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width), static_cast<png_uint_32>(frame.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(frame.width) * 3);
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const Colour c = frame.ColourAt(x, y);
            row[3 * x] = static_cast<std::uint8_t>(c.red >> 8);
            row[3 * x + 1] = static_cast<std::uint8_t>(c.green >> 8);
            row[3 * x + 2] = static_cast<std::uint8_t>(c.blue >> 8);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

constexpr double kGoalRatio = 1.35;

struct Result {
    std::string name;
    double ratio;
    std::pair<double, double> roundRatios;
    double storesRatio;
};

// Decodes one capture, prints its figures and returns its ratio; throws
// std::runtime_error when it does not decode.
Result Measure(const char* path, int runs, const char* pngPath)
{
    const CaptureFile capture = LoadCaptureFile(path);

    // A first decode outside the timing: it must succeed, and it tells which
    // sections the reference inflates.
    CountingDisplay firstDisplay;
    std::vector<DrawnRect> zrleRects;
    firstDisplay.zrleRects = &zrleRects;
    DecodeRun first = Decode(capture, firstDisplay, FinalFrame::Keep);
    if (!first.failure.empty())
        throw std::runtime_error(std::string("the capture did not decode: ") + first.failure);
    // The timed runs draw into one frame, as a viewer keeps its frame for the
    // whole connection: making the frame (the warm-up run does) is not decoding.
    std::string failure;
    CountingDisplay display;
    std::uint64_t inflated = 0;
    const auto decodeAll = [&] {
        const DecodeRun run = Decode(capture, display, FinalFrame::Drop);
        if (failure.empty())
            failure = run.failure;
    };
    const auto inflateAll = [&] { inflated = InflateOnly(capture, first.sections); };
    const auto storeAll = [&] { StoreOnly(display, zrleRects); };
    const std::vector<::bench::Timing> timings =
        ::bench::MedianOfAlternatingRuns(runs, {decodeAll, inflateAll, storeAll});
    const ::bench::Timing& decode = timings[0];
    const ::bench::Timing& inflate = timings[1];
    const ::bench::Timing& stores = timings[2];
    if (!failure.empty())
        throw std::runtime_error("a repeated decode failed: " + failure);

    const double mpixels = static_cast<double>(first.pixels) / 1e6;
    const double megabytes = static_cast<double>(capture.stream.size()) / 1e6;
    // CPU time: on a shared machine a round's wall time mostly says how long
    // it waited for a processor. Wine counts CPU time in scheduler ticks, so
    // rounds shorter than a few dozen of them fall back to the wall clock.
    constexpr double kShortestCpuRoundSeconds = 0.2;
    const ::bench::Clock clock =
        inflate.cpuSeconds >= kShortestCpuRoundSeconds ? ::bench::Clock::Cpu : ::bench::Clock::Wall;
    const char* clockName = clock == ::bench::Clock::Cpu ? "cpu" : "wall, rounds too short for the cpu clock";
    const double ratio = ::bench::MedianRoundRatio(decode, inflate, clock);
    const auto roundRatios = ::bench::RoundRatioRange(decode, inflate, clock);
    const double storesRatio = ::bench::MedianRoundRatio(stores, inflate, clock);
    const auto wallRatios = ::bench::RoundRatioRange(decode, inflate);
    std::printf("%s\n", path);
    std::printf(
        "capture: %dx%d, %d bits per pixel, %.2f MB after initialisation, %zu ZRLE rectangles, "
        "%.2f Mpixel, %.2f MB inflated\n",
        capture.info.width, capture.info.height, capture.info.pixelFormat.bitsPerPixel, megabytes,
        first.sections.size(), mpixels, static_cast<double>(inflated) / 1e6);
    std::printf(
        "median of %d alternating runs after a warm-up; decode: %.1f Mpixel/s (goal: ratio within %.2f)\n",
        runs, decode.wallSeconds > 0 ? mpixels / decode.wallSeconds : 0.0, kGoalRatio);
    ::bench::PrintAgainst("decode (reader + ZRLE)", decode, "zlib inflate alone of the same sections",
                          inflate);
    ::bench::PrintAgainst("storing the same rectangles' pixels alone", stores,
                          "zlib inflate alone of the same sections", inflate);
    std::printf(
        "ratio: decoding takes %.2f times as long as inflating alone (%s, rounds %.2f-%.2f), of which "
        "storing the pixels into the frame %.2f; wall-clock rounds %.2f-%.2f\n",
        ratio, clockName, roundRatios.first, roundRatios.second, storesRatio, wallRatios.first,
        wallRatios.second);

    if (pngPath) {
        if (!WritePng(pngPath, first.frame))
            throw std::runtime_error(std::string("cannot write ") + pngPath);
        std::printf("final frame: %s\n", pngPath);
    }
    std::string name = path;
    const std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    return {name, ratio, roundRatios, storesRatio};
}

int Main(int argc, char** argv)
{
    std::vector<const char*> capturePaths;
    const char* pngPath = nullptr;
    int runs = 21;
    bool usage = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--png" && i + 1 < argc)
            pngPath = argv[++i];
        else if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (arg[0] != '-')
            capturePaths.push_back(argv[i]);
        else
            usage = true;
    }
    if (usage || capturePaths.empty()) {
        std::fprintf(stderr, "usage: zrle_decode_bench CAPTURE... [--runs N] [--png FRAME.png]\n");
        return 2;
    }
    std::vector<Result> results;
    for (std::size_t i = 0; i < capturePaths.size(); ++i) {
        if (i > 0)
            std::printf("\n");
        results.push_back(Measure(capturePaths[i], runs, i == 0 ? pngPath : nullptr));
    }
    if (results.size() > 1) {
        std::printf("\nratios (goal: within %.2f):", kGoalRatio);
        for (const Result& r : results)
            std::printf(" %s %.2f (%.2f-%.2f), storing the pixels alone %.2f;", r.name.c_str(), r.ratio,
                        r.roundRatios.first, r.roundRatios.second, r.storesRatio);
        std::printf("\n");
    }
    return 0;
}

}  // namespace
}  // namespace morvu::bench

int main(int argc, char** argv)
{
    // Whatever the capture holds, the tool ends with the reason, never by abort.
    try {
        return morvu::bench::Main(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zrle_decode_bench: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "zrle_decode_bench: the capture did not decode\n");
    }
    return 1;
}
