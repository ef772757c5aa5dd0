// Decodes a captured server stream (see capture.py) through the update
// reader and the ZRLE decoder into a memory frame, and prints the decoding
// rate with its ratio to a plain zlib inflate of the same capture measured in
// the same run.
//
//     zrle_decode_bench CAPTURE [--runs N] [--png FRAME.png]

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <png.h>
#include <zlib.h>

#include "CaptureSource.h"
#include "remote/rfb/CAvRenderer.h"
#include "remote/display/MemoryFrameDisplay.h"

namespace morvu::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kServerInitBytes = 24;

class CountingDisplay : public MemoryFrameDisplay {
public:
    void EndRect(const Rect& rect, int) override { pixels += static_cast<std::uint64_t>(rect.Area()); }
    std::uint64_t pixels = 0;
};

struct Capture {
    RfbSessionInfo info;
    std::vector<std::uint8_t> stream;
};

std::uint16_t U16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

bool LoadCapture(const char* path, Capture* capture)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < kServerInitBytes)
        return false;
    const std::uint8_t* p = bytes.data();
    RfbSessionInfo& info = capture->info;
    info.width = U16(p);
    info.height = U16(p + 2);
    PixelFormat& pf = info.pixelFormat;
    pf.bitsPerPixel = p[4];
    pf.depth = p[5];
    pf.bigEndian = p[6];
    pf.trueColour = p[7];
    pf.redMax = U16(p + 8);
    pf.greenMax = U16(p + 10);
    pf.blueMax = U16(p + 12);
    pf.redShift = p[14];
    pf.greenShift = p[15];
    pf.blueShift = p[16];
    const std::uint32_t nameBytes =
        std::uint32_t{p[20]} << 24 | std::uint32_t{p[21]} << 16 | std::uint32_t{p[22]} << 8 | p[23];
    if (bytes.size() - kServerInitBytes < nameBytes)
        return false;
    capture->stream.assign(bytes.begin() + static_cast<std::ptrdiff_t>(kServerInitBytes + nameBytes),
                           bytes.end());
    return true;
}

struct DecodeRun {
    std::string failure;  // the reader's error text; empty when the capture decoded
    double seconds = 0;
    std::uint64_t pixels = 0;
    std::vector<CaptureSource::Section> sections;
};

DecodeRun Decode(const Capture& capture, CountingDisplay* display)
{
    RefPtr<CaptureSource> source(
        new CaptureSource(capture.info, capture.stream.data(), capture.stream.size()));
    CAvRenderer reader;
    reader.SetDisplay(display);
    reader.SetRefreshInterval(0);
    std::string failure;
    reader.SetErrorHandler([&failure](const CAvException& e) { failure = e.GetText(); });
    const auto start = Clock::now();
    reader.RunToEnd(CRfbConnParams{}, source.Get());
    const auto stop = Clock::now();
    return {failure, std::chrono::duration<double>(stop - start).count(), display->pixels,
            source->Sections()};
}

// The reference: inflating the capture's compressed sections, nothing else.
double InflateOnly(const Capture& capture, const std::vector<CaptureSource::Section>& sections,
                   std::uint64_t* inflatedBytes)
{
    std::vector<std::uint8_t> out(65536);
    z_stream zs{};
    inflateInit(&zs);
    *inflatedBytes = 0;
    const auto start = Clock::now();
    for (const auto& section : sections) {
        zs.next_in = const_cast<std::uint8_t*>(capture.stream.data() + section.offset);
        zs.avail_in = section.length;
        do {
            zs.next_out = out.data();
            zs.avail_out = static_cast<uInt>(out.size());
            if (inflate(&zs, Z_SYNC_FLUSH) != Z_OK)
                break;
            *inflatedBytes += out.size() - zs.avail_out;
        } while (zs.avail_in > 0 || zs.avail_out == 0);
    }
    const auto stop = Clock::now();
    inflateEnd(&zs);
    return std::chrono::duration<double>(stop - start).count();
}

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
    const int bytes = frame.format.bitsPerPixel / 8;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(frame.width) * 3);
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            std::uint32_t pixel = 0;
            std::memcpy(&pixel, frame.pixels.data() + (static_cast<std::size_t>(y) * frame.width + x) * bytes,
                        static_cast<std::size_t>(bytes));
            Colour c;
            frame.format.rgbFromPixel(pixel, nullptr, &c);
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

int Main(int argc, char** argv)
{
    const char* capturePath = nullptr;
    const char* pngPath = nullptr;
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--png" && i + 1 < argc)
            pngPath = argv[++i];
        else if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (!capturePath && arg[0] != '-')
            capturePath = argv[i];
        else {
            std::fprintf(stderr, "usage: zrle_decode_bench CAPTURE [--runs N] [--png FRAME.png]\n");
            return 2;
        }
    }
    if (!capturePath) {
        std::fprintf(stderr, "usage: zrle_decode_bench CAPTURE [--runs N] [--png FRAME.png]\n");
        return 2;
    }
    Capture capture;
    if (!LoadCapture(capturePath, &capture)) {
        std::fprintf(stderr, "zrle_decode_bench: %s is not a capture\n", capturePath);
        return 1;
    }

    DecodeRun best;
    double bestInflate = 0;
    std::uint64_t inflated = 0;
    MemoryFrameDisplay::Frame lastFrame;
    for (int i = 0; i < runs; ++i) {
        CountingDisplay display;
        const DecodeRun run = Decode(capture, &display);
        if (!run.failure.empty()) {
            std::fprintf(stderr, "zrle_decode_bench: the capture did not decode: %s\n", run.failure.c_str());
            return 1;
        }
        const double inflate = InflateOnly(capture, run.sections, &inflated);
        if (i == 0 || run.seconds < best.seconds)
            best = run;
        if (i == 0 || inflate < bestInflate)
            bestInflate = inflate;
        if (i == runs - 1)
            lastFrame = display.Snapshot();
    }

    const double mpixels = static_cast<double>(best.pixels) / 1e6;
    const double megabytes = static_cast<double>(capture.stream.size()) / 1e6;
    std::printf(
        "capture: %dx%d, %d bits per pixel, %.2f MB after initialisation, %zu ZRLE rectangles, "
        "%.2f Mpixel\n",
        capture.info.width, capture.info.height, capture.info.pixelFormat.bitsPerPixel, megabytes,
        best.sections.size(), mpixels);
    std::printf("decode (reader + ZRLE, best of %d): %.1f Mpixel/s, %.1f MB/s of capture\n", runs,
                mpixels / best.seconds, megabytes / best.seconds);
    std::printf("zlib inflate alone of the same sections: %.1f MB/s of capture, %.1f MB/s inflated\n",
                megabytes / bestInflate, static_cast<double>(inflated) / 1e6 / bestInflate);
    std::printf("ratio: decoding takes %.2f times as long as inflating alone\n", best.seconds / bestInflate);

    if (pngPath) {
        if (!WritePng(pngPath, lastFrame)) {
            std::fprintf(stderr, "zrle_decode_bench: cannot write %s\n", pngPath);
            return 1;
        }
        std::printf("final frame: %s\n", pngPath);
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
