// Converts 1280x720 YUY2 camera-like frames to RGB32 with the filter's
// kernels (both row orders) and checks that they give the bytes of the
// scalar reference. Exits non-zero when they do not.
//
// Every SIMD row set the machine runs (AVX-512, AVX2, SSE2) is measured in
// the kernels' own row walkers, not only the one the kernels choose, so a
// machine with AVX-512 also shows what a processor with AVX2 alone gets.
// libyuv has no AVX-512 path for this conversion: it is the same libyuv in
// every comparison.
//
// The matched peer is libyuv's YUY2ToARGB (BT.601, studio range, the same
// B G R A bytes; a negative height flips the rows where the kernel does). It
// repeats each chroma sample for both pixels of its pair, where the kernel
// interpolates the second pixel's chroma from the next pair: the bench also
// times the kernel with the chroma repeated, to show what the interpolation
// costs. Subject and peers alternate round by round; the headline is the
// median of the per-round CPU ratios. Natively it also times ffmpeg's
// libswscale with full horizontal chroma interpolation and accurate rounding.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/common/BenchTiming.h"
#include "filters/colorconvert/kernels/YuvCoefficientTable.h"
#include "filters/colorconvert/kernels/Yuy2Kernels.h"
#include "filters/colorconvert/kernels/Yuy2Rows.h"

#ifdef TAMO_BENCH_LIBYUV
#include <libyuv/convert_argb.h>
#endif
#ifdef TAMO_BENCH_SWSCALE
extern "C" {
#include <libswscale/swscale.h>
}
#endif

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
#ifdef _WIN32
// Windows' process CPU clock moves in steps of 10-16 ms: a run must take
// about a second for the CPU ratios to mean anything.
constexpr int kDefaultFrames = 1000;
#else
constexpr int kDefaultFrames = 100;
#endif
constexpr int kRounds = 7;  // timed runs after a warm-up; the median counts
constexpr int kFrameSet = 4;

using namespace colorconvert;

// Smooth gradients with some noise, like a camera picture.
std::vector<std::uint8_t> CameraFrame(int index)
{
    std::vector<std::uint8_t> frame(Yuy2FrameBytes(kWidth, kHeight));
    std::uint32_t noise = 12345u + static_cast<std::uint32_t>(index);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; x += 2) {
            noise = noise * 1664525u + 1013904223u;
            std::uint8_t* p = frame.data() + (static_cast<std::size_t>(y) * kWidth + x) * 2;
            p[0] = static_cast<std::uint8_t>(16 + (x + y + index) % 220);
            p[1] = static_cast<std::uint8_t>(128 + ((x / 8 + (noise >> 28)) % 64) - 32);
            p[2] = static_cast<std::uint8_t>(16 + (x + y + index + (noise >> 30)) % 220);
            p[3] = static_cast<std::uint8_t>(128 + ((y / 8 + (noise >> 26 & 3)) % 64) - 32);
        }
    }
    return frame;
}

using FrameWalker = void (*)(Yuy2RowConverter row, const std::uint8_t* sourceStart, std::uint8_t* destination,
                             const std::uint8_t* sourceEnd, std::ptrdiff_t sourceStrideBytes,
                             std::ptrdiff_t rowBytes, unsigned flags);

struct Candidate {
    const char* name;
    Yuy2Kernel kernel;
    Yuy2Kernel reference;
    Yuy2Kernel repeated;
    FrameWalker walker;
    bool writesBackwards;
};

void Convert(Yuy2Kernel kernel, bool writesBackwards, const std::vector<std::uint8_t>& frame,
             std::vector<std::uint8_t>& image, unsigned flags)
{
    const std::ptrdiff_t rowBytes = 2 * kWidth;
    std::uint8_t* destination = writesBackwards ? image.data() + image.size() : image.data();
    kernel(frame.data(), destination, frame.data() + frame.size(), rowBytes, rowBytes, flags);
}

// The same through the row walker with a given row set's row.
void ConvertWith(const Candidate& c, Yuy2RowConverter row, const std::vector<std::uint8_t>& frame,
                 std::vector<std::uint8_t>& image, unsigned flags)
{
    const std::ptrdiff_t rowBytes = 2 * kWidth;
    std::uint8_t* destination = c.writesBackwards ? image.data() + image.size() : image.data();
    c.walker(row, frame.data(), destination, frame.data() + frame.size(), rowBytes, rowBytes, flags);
}

#ifdef TAMO_BENCH_LIBYUV
// Bottom-up output (the kernel's flip) through libyuv's negative height.
void ConvertWithLibyuv(const std::vector<std::uint8_t>& frame, std::vector<std::uint8_t>& image, bool flip)
{
    libyuv::YUY2ToARGB(frame.data(), 2 * kWidth, image.data(), 4 * kWidth, kWidth, flip ? -kHeight : kHeight);
}
#endif

struct Difference {
    int largest = 0;  // of any colour byte
    double mean = 0;
};

Difference Compare(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    Difference d;
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (i % 4 == 3)
            continue;  // alpha
        const int delta = std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
        d.largest = std::max(d.largest, delta);
        sum += static_cast<std::uint64_t>(delta);
    }
    d.mean = static_cast<double>(sum) / static_cast<double>(a.size() / 4 * 3);
    return d;
}

#ifdef TAMO_BENCH_SWSCALE
// One libswscale context for the whole frame, made once as a player would.
class SwscaleConverter {
public:
    explicit SwscaleConverter(int flags)
        : m_context(sws_getContext(kWidth, kHeight, AV_PIX_FMT_YUYV422, kWidth, kHeight, AV_PIX_FMT_BGRA,
                                   flags, nullptr, nullptr, nullptr))
    {
        if (!m_context)
            return;
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        constexpr int kUnity = 1 << 16;  // brightness 0, contrast and saturation 1.0
        sws_setColorspaceDetails(m_context, bt709, 0, bt709, 1, 0, kUnity, kUnity);
    }
    ~SwscaleConverter() { sws_freeContext(m_context); }
    SwscaleConverter(const SwscaleConverter&) = delete;
    SwscaleConverter& operator=(const SwscaleConverter&) = delete;

    bool Ready() const { return m_context != nullptr; }

    // Top-down into `image`, or bottom-up (the kernel's flip).
    void Convert(const std::vector<std::uint8_t>& frame, std::vector<std::uint8_t>& image, bool flip) const
    {
        const std::uint8_t* source[4] = {frame.data(), nullptr, nullptr, nullptr};
        const int sourceStride[4] = {2 * kWidth, 0, 0, 0};
        const int rowBytes = 4 * kWidth;
        std::uint8_t* destination[4] = {flip ? image.data() + image.size() - rowBytes : image.data(), nullptr,
                                        nullptr, nullptr};
        const int destinationStride[4] = {flip ? -rowBytes : rowBytes, 0, 0, 0};
        sws_scale(m_context, source, sourceStride, 0, kHeight, destination, destinationStride);
    }

private:
    SwsContext* m_context;
};

#endif

}  // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::atoi(argv[1]) : kDefaultFrames;
    if (frames <= 0) {
        std::fprintf(stderr, "usage: colorconvert_bench [frames per run]\n");
        return 2;
    }
#ifndef TAMO_BENCH_LIBYUV
    std::fprintf(stderr,
                 "colorconvert_bench: built without libyuv, the matched peer (scripts/setup provides it)\n");
    return 1;
#else
    std::vector<std::vector<std::uint8_t>> input;
    for (int i = 0; i < kFrameSet; ++i)
        input.push_back(CameraFrame(i));
    std::vector<std::uint8_t> image(Rgb32FrameBytes(kWidth, kHeight));
    std::vector<std::uint8_t> check(image.size());

    std::printf("%dx%d YUY2 to RGB32, %d frames a run, %d rounds, SIMD rows %s\n", kWidth, kHeight, frames,
                kRounds, SimdRowsName());
    const Candidate candidates[] = {
        {"flip (bottom-up)", Yuy2ToRgb32Flip, Yuy2ToRgb32FlipReference, Yuy2ToRgb32FlipRepeatedChroma,
         ConvertFrameFlip, false},
        {"straight (top-down)", Yuy2ToRgb32Straight, Yuy2ToRgb32StraightReference,
         Yuy2ToRgb32StraightRepeatedChroma, ConvertFrameStraight, true},
    };
    const std::vector<Yuy2RowSet> rowSets = RunnableSimdRowSets();
    for (const Candidate& c : candidates) {
        for (const auto& frame : input) {
            Convert(c.kernel, c.writesBackwards, frame, image, kFlagBt709);
            Convert(c.reference, c.writesBackwards, frame, check, kFlagBt709);
            if (image != check) {
                std::fprintf(stderr, "colorconvert_bench: %s differs from the reference\n", c.name);
                return 1;
            }
            for (const Yuy2RowSet& set : rowSets) {
                ConvertWith(c, set.interpolated, frame, image, kFlagBt709);
                if (image != check) {
                    std::fprintf(stderr, "colorconvert_bench: %s, %s rows differ from the reference\n",
                                 c.name, set.name);
                    return 1;
                }
            }
        }
        // libyuv's YUY2ToARGB knows BT.601 only: every run here converts BT.601.
        const bool flip = !c.writesBackwards;
        const auto run = [&](Yuy2Kernel kernel) {
            return [&, kernel] {
                for (int i = 0; i < frames; ++i)
                    Convert(kernel, c.writesBackwards, input[static_cast<std::size_t>(i % kFrameSet)], image,
                            0);
            };
        };
        const auto runYuv = [&] {
            for (int i = 0; i < frames; ++i)
                ConvertWithLibyuv(input[static_cast<std::size_t>(i % kFrameSet)], check, flip);
        };
        const auto runRows = [&](Yuy2RowConverter row) {
            return [&, row] {
                for (int i = 0; i < frames; ++i)
                    ConvertWith(c, row, input[static_cast<std::size_t>(i % kFrameSet)], image, 0);
            };
        };
        // Each row set beside libyuv, widest first; the first is the kernels'.
        for (const Yuy2RowSet& set : rowSets) {
            const std::vector<bench::Timing> t = bench::MedianOfAlternatingRuns(
                kRounds, {runRows(set.interpolated), runYuv, runRows(set.repeated)});
            const std::string name = std::string(set.name) + " rows, " + c.name;
            bench::PrintRatio(name.c_str(), t[0], "libyuv", t[1], bench::Clock::Cpu);
            bench::PrintRatio((name + ", chroma repeated").c_str(), t[2], "libyuv", t[1], bench::Clock::Cpu);
            bench::PrintRatio((name + ", chroma interpolation: interpolated").c_str(), t[0], "repeated", t[2],
                              bench::Clock::Cpu);
        }
        Convert(c.repeated, c.writesBackwards, input[0], image, 0);
        ConvertWithLibyuv(input[0], check, flip);
        const Difference repeatedDifference = Compare(image, check);
        Convert(c.kernel, c.writesBackwards, input[0], image, 0);
        const Difference difference = Compare(image, check);

        const std::vector<bench::Timing> t = bench::MedianOfAlternatingRuns(
            kRounds, {run(c.kernel), runYuv, run(c.repeated), run(c.reference)});
        const bench::Timing& kernel = t[0];
        const bench::Timing& yuv = t[1];
        const bench::Timing& repeated = t[2];
        const bench::Timing& reference = t[3];
        const auto perSecond = [frames](const bench::Timing& timing) {
            return timing.cpuSeconds > 0 ? frames / timing.cpuSeconds : 0.0;
        };
        std::printf(
            "%s: kernel %.0f frames/cpu-s, chroma repeated %.0f, libyuv %.0f, scalar reference %.0f\n",
            c.name, perSecond(kernel), perSecond(repeated), perSecond(yuv), perSecond(reference));
        std::printf(
            "%s: colour bytes against libyuv differ by %.2f on average, %d at most (chroma repeated: "
            "%.2f, %d)\n",
            c.name, difference.mean, difference.largest, repeatedDifference.mean, repeatedDifference.largest);
        const std::string name = std::string(c.name) + " kernel";
        bench::PrintAgainst(name.c_str(), kernel, "libyuv", yuv);
        bench::PrintRatio(name.c_str(), kernel, "libyuv", yuv, bench::Clock::Cpu);
        bench::PrintRatio((name + ", chroma repeated").c_str(), repeated, "libyuv", yuv, bench::Clock::Cpu);
        bench::PrintRatio("chroma interpolation: kernel", kernel, "chroma repeated", repeated,
                          bench::Clock::Cpu);
        bench::PrintRatio(name.c_str(), kernel, "scalar reference", reference, bench::Clock::Cpu);
#ifdef TAMO_BENCH_SWSCALE
        const SwscaleConverter swscale(SWS_BILINEAR | SWS_FULL_CHR_H_INT | SWS_ACCURATE_RND);
        if (!swscale.Ready()) {
            std::fprintf(stderr, "colorconvert_bench: libswscale refused the conversion\n");
            return 1;
        }
        const auto [ours, theirs] = bench::MedianOfAlternatingRuns(kRounds, run(c.kernel), [&] {
            for (int i = 0; i < frames; ++i)
                swscale.Convert(input[static_cast<std::size_t>(i % kFrameSet)], check, flip);
        });
        bench::PrintRatio(name.c_str(), ours, "libswscale, chroma interpolated", theirs, bench::Clock::Cpu);
#endif
    }
    return 0;
#endif
}
