/*
 * Scales a picture in two one-dimensional passes. The taps, a first source pixel and a run of
 * integer weights, are worked out once per target column and once per target row. The horizontal
 * pass fills an intermediate picture of the new width and old height, and the vertical pass reads
 * that one into the result. Both sum in 32-bit integers and come back to bytes through
 * ClampChannel.
 */
#include "platform/image/Resample.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tamo::image {

namespace {

// With 14 bits a full-scale channel sums to 255 * 16384 = 4177920, which leaves ample room in an
// int32_t for the overshoot that negative weights cause.
constexpr int kWeightBits = 14;
constexpr int32_t kWeightOne = 1 << kWeightBits;
constexpr double kKernelRadius = 2.0;

// The weight is 1 at distance 0 and 0 at distances 1 and 2. Between 1 and 2 it is negative,
// -0.0625 at 1.5 for instance, so sums can leave the range 0 to 255.
double CatmullRom(double x)
{
    x = std::fabs(x);
    if (x < 1.0)
        return 1.5 * x * x * x - 2.5 * x * x + 1.0;
    if (x < 2.0)
        return -0.5 * x * x * x + 2.5 * x * x - 4.0 * x + 2.0;
    return 0.0;
}

// The source pixels and fixed-point weights that make one target pixel.
struct Taps {
    int32_t first = 0;
    std::vector<int32_t> weights;
};

std::vector<Taps> MakeTaps(int32_t sourceSize, int32_t targetSize)
{
    const double ratio = static_cast<double>(sourceSize) / targetSize;
    const double stretch = std::max(1.0, ratio);
    const double reach = kKernelRadius * stretch;
    std::vector<Taps> all(static_cast<size_t>(targetSize));
    std::vector<double> raw;
    for (int32_t i = 0; i < targetSize; ++i) {
        // Pixel centres lie at half positions. Shrinking 100 pixels to 50 gives target pixel 0 the
        // centre 0.5 * 2 - 0.5 = 0.5; with a reach of 4 its window of -3 to 4 is cut at the edge
        // to 0 to 4.
        const double centre = (i + 0.5) * ratio - 0.5;
        const int32_t first = std::max(0, static_cast<int32_t>(std::ceil(centre - reach)));
        const int32_t last = std::min(sourceSize - 1, static_cast<int32_t>(std::floor(centre + reach)));
        raw.clear();
        double sum = 0.0;
        for (int32_t j = first; j <= last; ++j) {
            raw.push_back(CatmullRom((j - centre) / stretch));
            sum += raw.back();
        }
        Taps& taps = all[static_cast<size_t>(i)];
        taps.first = first;
        // Without a usable sum the nearest source pixel is taken at full weight, which also keeps
        // the division below away from zero.
        if (raw.empty() || sum == 0.0) {
            taps.first = std::clamp(static_cast<int32_t>(std::lround(centre)), 0, sourceSize - 1);
            taps.weights.assign(1, kWeightOne);
            continue;
        }
        // Rounded weights that add up to exactly one, so flat areas stay flat.
        int32_t total = 0;
        size_t heaviest = 0;
        for (size_t k = 0; k < raw.size(); ++k) {
            taps.weights.push_back(static_cast<int32_t>(std::lround(raw[k] / sum * kWeightOne)));
            total += taps.weights.back();
            if (raw[k] > raw[heaviest])
                heaviest = k;
        }
        taps.weights[heaviest] += kWeightOne - total;
    }
    return all;
}

uint8_t ClampChannel(int32_t sum)
{
    // Adding half of one before the shift rounds to nearest: a sum of 8192 gives 1, one of 8191
    // gives 0.
    const int32_t value = (sum + (kWeightOne >> 1)) >> kWeightBits;
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

}  // namespace

Image Resample(const Image& source, int32_t width, int32_t height)
{
    if (source.IsEmpty())
        return Image();
    Image target(width, height);
    const std::vector<Taps> across = MakeTaps(source.Width(), width);
    const std::vector<Taps> down = MakeTaps(source.Height(), height);

    // Horizontal pass into a picture of the new width and the old height.
    Image wide(width, source.Height());
    for (int32_t y = 0; y < source.Height(); ++y) {
        const uint8_t* in = source.Row(y);
        uint8_t* out = wide.Row(y);
        for (int32_t x = 0; x < width; ++x) {
            const Taps& taps = across[static_cast<size_t>(x)];
            int32_t sum[4] = {0, 0, 0, 0};
            const uint8_t* p = in + static_cast<size_t>(taps.first) * Image::kBytesPerPixel;
            for (int32_t w : taps.weights) {
                sum[0] += p[0] * w;
                sum[1] += p[1] * w;
                sum[2] += p[2] * w;
                sum[3] += p[3] * w;
                p += Image::kBytesPerPixel;
            }
            for (int c = 0; c < 4; ++c)
                out[x * 4 + c] = ClampChannel(sum[c]);
        }
    }

    // Vertical pass, row by row so the source rows are read in order.
    const size_t stride = wide.StrideBytes();
    // One sum per byte of a row, so the channels need no separate handling. The target has the
    // same width as the intermediate picture, so one stride serves both.
    std::vector<int32_t> sums(stride);
    for (int32_t y = 0; y < height; ++y) {
        const Taps& taps = down[static_cast<size_t>(y)];
        std::fill(sums.begin(), sums.end(), 0);
        int32_t row = taps.first;
        for (int32_t w : taps.weights) {
            const uint8_t* in = wide.Row(row++);
            for (size_t i = 0; i < stride; ++i)
                sums[i] += in[i] * w;
        }
        uint8_t* out = target.Row(y);
        for (size_t i = 0; i < stride; ++i)
            out[i] = ClampChannel(sums[i]);
    }
    return target;
}

}  // namespace tamo::image
