// Converts 1280x720 YUY2 camera-like frames to RGB32 with the filter's
// kernels (both row orders) and with the scalar reference they are held to,
// checks that both give the same bytes, and prints frames per second of
// each and the ratio of their times (kernel / reference: below 1 means the
// kernel is faster). Exits non-zero when the outputs differ.
//
// Natively it also times ffmpeg's libswscale on the same conversion (studio
// range BT.709 YUY2 to full-range BGRA, no scaling, rows flipped through a
// negative stride where the kernel flips) as the peer baseline, in
// alternating rounds with the kernel, and prints how far its pixels are
// from the kernel's. It runs twice: with its defaults (each chroma sample
// used for both pixels of its pair) and with full horizontal chroma
// interpolation and accurate rounding, which is what the kernel does.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/common/BenchTiming.h"
#include "filters/colorconvert/kernels/YuvCoefficientTable.h"
#include "filters/colorconvert/kernels/Yuy2Kernels.h"

#ifdef TAMO_BENCH_SWSCALE
extern "C" {
#include <libswscale/swscale.h>
}
#endif

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kDefaultFrames = 100;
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

struct Candidate {
    const char* name;
    Yuy2Kernel kernel;
    Yuy2Kernel reference;
    bool writesBackwards;
};

void Convert(Yuy2Kernel kernel, bool writesBackwards, const std::vector<std::uint8_t>& frame,
             std::vector<std::uint8_t>& image)
{
    const std::ptrdiff_t rowBytes = 2 * kWidth;
    std::uint8_t* destination = writesBackwards ? image.data() + image.size() : image.data();
    kernel(frame.data(), destination, frame.data() + frame.size(), rowBytes, rowBytes, kFlagBt709);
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
#endif

}  // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::atoi(argv[1]) : kDefaultFrames;
    if (frames <= 0) {
        std::fprintf(stderr, "usage: colorconvert_bench [frames per run]\n");
        return 2;
    }
    std::vector<std::vector<std::uint8_t>> input;
    for (int i = 0; i < kFrameSet; ++i)
        input.push_back(CameraFrame(i));
    std::vector<std::uint8_t> image(Rgb32FrameBytes(kWidth, kHeight));
    std::vector<std::uint8_t> check(image.size());

    std::printf("%dx%d YUY2 to RGB32, %d frames a run, SIMD rows %s\n", kWidth, kHeight, frames,
                SimdRowsAvailable() ? "on" : "off (no SSE2)");
    const Candidate candidates[] = {
        {"flip (bottom-up)", Yuy2ToRgb32Flip, Yuy2ToRgb32FlipReference, false},
        {"straight (top-down)", Yuy2ToRgb32Straight, Yuy2ToRgb32StraightReference, true},
    };
    for (const Candidate& c : candidates) {
        for (const auto& frame : input) {
            Convert(c.kernel, c.writesBackwards, frame, image);
            Convert(c.reference, c.writesBackwards, frame, check);
            if (image != check) {
                std::fprintf(stderr, "colorconvert_bench: %s differs from the reference\n", c.name);
                return 1;
            }
        }
        const auto run = [&](Yuy2Kernel kernel) {
            return [&, kernel] {
                for (int i = 0; i < frames; ++i)
                    Convert(kernel, c.writesBackwards, input[static_cast<std::size_t>(i % kFrameSet)], image);
            };
        };
        const auto [kernel, reference] =
            bench::MedianOfAlternatingRuns(kRounds, run(c.kernel), run(c.reference));
        const auto perSecond = [frames](const bench::Timing& t) {
            return t.wallSeconds > 0 ? frames / t.wallSeconds : 0.0;
        };
        std::printf("%s: kernel %.1f frames/s, scalar reference %.1f frames/s\n", c.name, perSecond(kernel),
                    perSecond(reference));
        bench::PrintAgainst((std::string(c.name) + " kernel").c_str(), kernel, "scalar reference", reference);
#ifdef TAMO_BENCH_SWSCALE
        const bool flip = !c.writesBackwards;
        const struct {
            const char* name;
            int flags;
        } peers[] = {
            {"libswscale, defaults", SWS_BILINEAR},
            {"libswscale, chroma interpolated", SWS_BILINEAR | SWS_FULL_CHR_H_INT | SWS_ACCURATE_RND},
        };
        for (const auto& peer : peers) {
            const SwscaleConverter swscale(peer.flags);
            if (!swscale.Ready()) {
                std::fprintf(stderr, "colorconvert_bench: libswscale refused the conversion\n");
                return 1;
            }
            Convert(c.kernel, c.writesBackwards, input[0], image);
            swscale.Convert(input[0], check, flip);
            const Difference difference = Compare(image, check);
            const auto [ours, theirs] = bench::MedianOfAlternatingRuns(kRounds, run(c.kernel), [&] {
                for (int i = 0; i < frames; ++i)
                    swscale.Convert(input[static_cast<std::size_t>(i % kFrameSet)], check, flip);
            });
            std::printf(
                "%s: kernel %.1f frames/s, %s %.1f frames/s (colour bytes differ by %.2f on average, %d at "
                "most)\n",
                c.name, perSecond(ours), peer.name, perSecond(theirs), difference.mean, difference.largest);
            const auto rounds = bench::RoundRatioRange(ours, theirs);
            bench::PrintAgainst((std::string(c.name) + " kernel").c_str(), ours, peer.name, theirs);
            std::printf("%s: kernel / %s: %.2f (rounds %.2f-%.2f)\n", c.name, peer.name,
                        theirs.wallSeconds > 0 ? ours.wallSeconds / theirs.wallSeconds : 0.0, rounds.first,
                        rounds.second);
        }
#endif
    }
    return 0;
}
