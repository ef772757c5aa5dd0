// Converts 1280x720 YUY2 camera-like frames to RGB32 with the filter's
// kernels (both row orders) and with the scalar reference they are held to,
// checks that both give the same bytes, and prints frames per second of
// each and the ratio of their times (kernel / reference: below 1 means the
// kernel is faster). Exits non-zero when the outputs differ.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/common/BenchTiming.h"
#include "filters/colorconvert/kernels/YuvCoefficientTable.h"
#include "filters/colorconvert/kernels/Yuy2Kernels.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kDefaultFrames = 100;
constexpr int kRounds = 5;  // timed runs after a warm-up; the median counts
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
        const bench::Timing kernel = bench::MedianOfRuns(kRounds, run(c.kernel));
        const bench::Timing reference = bench::MedianOfRuns(kRounds, run(c.reference));
        const auto perSecond = [frames](const bench::Timing& t) {
            return t.wallSeconds > 0 ? frames / t.wallSeconds : 0.0;
        };
        std::printf("%s: kernel %.1f frames/s, scalar reference %.1f frames/s\n", c.name, perSecond(kernel),
                    perSecond(reference));
        bench::PrintAgainst((std::string(c.name) + " kernel").c_str(), kernel, "scalar reference", reference);
    }
    return 0;
}
