// The conversion kernels against hand-worked values, against the conversion
// worked out in floating point from the standards' luma weights, and, over
// random frames of many widths, every SIMD path against the scalar reference.
// On the host the buffers are exactly as long as a frame, so AddressSanitizer
// catches any read or write beyond a row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <random>
#include <vector>

#include "filters/colorconvert/kernels/YuvCoefficientTable.h"
#include "filters/colorconvert/kernels/Yuy2Kernels.h"
#include "filters/colorconvert/kernels/Yuy2Rows.h"

using namespace colorconvert;

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Kernel {
    const char* name;
    Yuy2Kernel convert;
    bool writesBackwards;
};

const Kernel kKernels[] = {
    {"flip", Yuy2ToRgb32Flip, false},
    {"straight", Yuy2ToRgb32Straight, true},
    {"flip reference", Yuy2ToRgb32FlipReference, false},
    {"straight reference", Yuy2ToRgb32StraightReference, true},
};

Bytes Convert(const Kernel& kernel, const Bytes& source, int width, unsigned flags)
{
    const std::ptrdiff_t rowBytes = 2 * width;
    Bytes out(source.size() * 2);
    std::uint8_t* destination = kernel.writesBackwards ? out.data() + out.size() : out.data();
    kernel.convert(source.data(), destination, source.data() + source.size(), rowBytes, rowBytes, flags);
    return out;
}

Bytes UniformFrame(int width, int height, std::uint8_t y, std::uint8_t u, std::uint8_t v)
{
    Bytes frame;
    for (int i = 0; i < width * height / 2; ++i)
        frame.insert(frame.end(), {y, u, y, v});
    return frame;
}

struct Uniform {
    const char* what;
    std::uint8_t y, u, v;
    unsigned flags;
    std::uint8_t b, g, r;
};

TEST(Yuy2Kernels, UniformColoursGiveTheStudioRangeValues)
{
    const Uniform cases[] = {
        {"mid grey, BT.601", 126, 128, 128, 0, 128, 128, 128},
        {"mid grey, BT.709", 126, 128, 128, kFlagBt709, 128, 128, 128},
        {"black", 16, 128, 128, kFlagBt709, 0, 0, 0},
        {"white", 235, 128, 128, kFlagBt709, 255, 255, 255},
        {"below black clamps", 0, 128, 128, kFlagBt709, 0, 0, 0},
        {"red saturates", 255, 128, 255, kFlagBt709, 255, 211, 255},
        {"blue clamps at 0", 16, 0, 128, kFlagBt709, 0, 27, 0},
        // 2 x (160 - 128) = 64: B = (19077 x 110 + 16525 x 64 + 8192) >> 14 against 17307 x 64.
        {"blue, BT.601", 126, 160, 128, 0, 193, 116, 128},
        {"blue, BT.709", 126, 160, 128, kFlagBt709, 196, 121, 128},
    };
    // 16 pixels take the SIMD steps, 6 only the scalar row end.
    for (const int width : {16, 6}) {
        for (const Uniform& c : cases) {
            const Bytes source = UniformFrame(width, 2, c.y, c.u, c.v);
            for (const Kernel& kernel : kKernels) {
                SCOPED_TRACE(testing::Message() << c.what << ", " << kernel.name << ", width " << width);
                const Bytes out = Convert(kernel, source, width, c.flags);
                for (std::size_t i = 0; i < out.size(); i += 4) {
                    ASSERT_EQ(out[i], c.b) << "pixel " << i / 4;
                    ASSERT_EQ(out[i + 1], c.g) << "pixel " << i / 4;
                    ASSERT_EQ(out[i + 2], c.r) << "pixel " << i / 4;
                    ASSERT_EQ(out[i + 3], 0xFF) << "pixel " << i / 4;
                }
            }
        }
    }
}

TEST(Yuy2Kernels, OddPixelsTakeTheMeanOfTwoMacropixelsAndTheRowEndItsOwn)
{
    // U alternates 128, 160: even pixels get u = 0 or 64, odd pixels the mean
    // 32, except the row's last, whose macropixel is its own successor.
    constexpr int kWidth = 16;
    Bytes source;
    for (int k = 0; k < kWidth / 2; ++k)
        source.insert(source.end(), {126, static_cast<std::uint8_t>(k % 2 == 0 ? 128 : 160), 126, 128});
    const std::uint8_t blue[kWidth] = {128, 162, 196, 162, 128, 162, 196, 162,
                                       128, 162, 196, 162, 128, 162, 196, 196};
    for (const Kernel& kernel : kKernels) {
        SCOPED_TRACE(kernel.name);
        const Bytes out = Convert(kernel, source, kWidth, kFlagBt709);
        for (int x = 0; x < kWidth; ++x)
            EXPECT_EQ(out[4 * x], blue[x]) << "pixel " << x;
    }
}

TEST(Yuy2Kernels, FlipReversesTheRowsAndStraightKeepsThem)
{
    constexpr int kWidth = 8;
    constexpr int kHeight = 3;
    Bytes source;
    const std::uint8_t rowLuma[kHeight] = {16, 126, 235};  // black, grey, white
    for (const std::uint8_t y : rowLuma) {
        const Bytes row = UniformFrame(kWidth, 1, y, 128, 128);
        source.insert(source.end(), row.begin(), row.end());
    }
    for (const Kernel& kernel : kKernels) {
        SCOPED_TRACE(kernel.name);
        const Bytes out = Convert(kernel, source, kWidth, kFlagBt709);
        const std::uint8_t expected[kHeight] = {0, 128, 255};
        for (int row = 0; row < kHeight; ++row) {
            const int sourceRow = kernel.writesBackwards ? row : kHeight - 1 - row;
            EXPECT_EQ(out[row * kWidth * 4], expected[sourceRow]) << "output row " << row;
        }
    }
}

TEST(Yuy2Kernels, SimdMatchesTheReferenceOnEveryWidth)
{
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> byte(0, 255);
    const int widths[] = {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 30, 32, 34, 176, 1282};
    for (const int width : widths) {
        for (const int height : {1, 3}) {
            Bytes source(static_cast<std::size_t>(width) * height * 2);
            for (auto& b : source)
                b = static_cast<std::uint8_t>(byte(random));
            for (const unsigned flags : {0u, kFlagBt709}) {
                SCOPED_TRACE(testing::Message() << width << "x" << height << " flags " << flags);
                EXPECT_EQ(Convert(kKernels[0], source, width, flags),
                          Convert(kKernels[2], source, width, flags));
                EXPECT_EQ(Convert(kKernels[1], source, width, flags),
                          Convert(kKernels[3], source, width, flags));
            }
        }
    }
}

// Every row converter this processor runs, the plain one first.
struct RowPath {
    const char* name;
    Yuy2RowConverter interpolated;
    Yuy2RowConverter repeated;
};

std::vector<RowPath> RowPaths()
{
    std::vector<RowPath> paths = {{"plain", ConvertRowScalar, ConvertRowScalarRepeated}};
#if defined(COLORCONVERT_HAS_SSE2_ROWS)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("sse2"))
        paths.push_back({"SSE2", ConvertRowSse2, ConvertRowSse2Repeated});
    if (__builtin_cpu_supports("avx2"))
        paths.push_back({"AVX2", ConvertRowAvx2, ConvertRowAvx2Repeated});
    if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi"))
        paths.push_back({"AVX-512", ConvertRowAvx512, ConvertRowAvx512Repeated});
#endif
    return paths;
}

// Rows of `width` pixels converted one by one with `row`, each output row in
// a buffer exactly its length.
Bytes ConvertRows(Yuy2RowConverter row, const Bytes& source, int width, unsigned flags)
{
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 2;
    Bytes out(source.size() * 2);
    for (std::size_t at = 0; at < source.size(); at += rowBytes) {
        const Bytes in(source.begin() + static_cast<std::ptrdiff_t>(at),
                       source.begin() + static_cast<std::ptrdiff_t>(at + rowBytes));
        Bytes converted(rowBytes * 2);
        row(in.data(), converted.data(), width, CoefficientsFor(flags));
        std::copy(converted.begin(), converted.end(), out.begin() + static_cast<std::ptrdiff_t>(2 * at));
    }
    return out;
}

TEST(Yuy2Kernels, EverySimdPathGivesThePlainPathsBytes)
{
    std::mt19937 random(20261218);
    std::uniform_int_distribution<int> byte(0, 255);
    const std::vector<RowPath> paths = RowPaths();
    const int widths[] = {2, 6, 8, 10, 16, 18, 20, 32, 34, 36, 50, 66, 1282};
    for (const int width : widths) {
        Bytes source(static_cast<std::size_t>(width) * 2 * 4);
        for (auto& b : source)
            b = static_cast<std::uint8_t>(byte(random));
        // The extremes, where a sum or a product would leave 16 bits first.
        std::fill_n(source.begin(), 2 * width, std::uint8_t{255});
        std::fill_n(source.begin() + 2 * width, 2 * width, std::uint8_t{0});
        for (const unsigned flags : {0u, kFlagBt709}) {
            const Bytes interpolated = ConvertRows(paths[0].interpolated, source, width, flags);
            const Bytes repeated = ConvertRows(paths[0].repeated, source, width, flags);
            for (const RowPath& path : paths) {
                SCOPED_TRACE(testing::Message() << path.name << ", width " << width << ", flags " << flags);
                EXPECT_EQ(ConvertRows(path.interpolated, source, width, flags), interpolated);
                EXPECT_EQ(ConvertRows(path.repeated, source, width, flags), repeated);
            }
        }
    }
}

// Studio-range Y'CbCr to R'G'B' worked out from the luma weights alone:
// E'Y = (Y - 16) / 219, E'Cb and E'Cr = (C - 128) / 224, R' = E'Y + 2(1 - Kr)
// E'Cr, B' = E'Y + 2(1 - Kb) E'Cb, G' from E'Y = Kr R' + Kg G' + Kb B'; each
// x 255 and held within 0..255. Each channel is E'Y plus a term of each
// chroma, tabled here for the luma bytes and the sums of two chroma bytes (a
// pixel's chroma may be the mean of two samples).
class ExactConversion {
public:
    ExactConversion(double kr, double kb)
    {
        const double kg = 1 - kr - kb;
        for (int y = 0; y < 256; ++y)
            m_luma[y] = 255 * (y - 16) / 219.0;
        for (int sum = 0; sum < kSums; ++sum) {
            const double chroma = 255 * (sum / 2.0 - 128) / 224.0;
            m_blueFromU[sum] = 2 * (1 - kb) * chroma;
            m_redFromV[sum] = 2 * (1 - kr) * chroma;
            m_greenFromU[sum] = -kb * 2 * (1 - kb) * chroma / kg;
            m_greenFromV[sum] = -kr * 2 * (1 - kr) * chroma / kg;
        }
    }

    // B, G, R of luma byte y and chroma sums uSum and vSum.
    void operator()(int y, int uSum, int vSum, double bgr[3]) const
    {
        const double channels[3] = {m_luma[y] + m_blueFromU[uSum],
                                    m_luma[y] + m_greenFromU[uSum] + m_greenFromV[vSum],
                                    m_luma[y] + m_redFromV[vSum]};
        for (int i = 0; i < 3; ++i)
            bgr[i] = std::clamp(channels[i], 0.0, 255.0);
    }

private:
    static constexpr int kSums = 511;
    double m_luma[256];
    double m_blueFromU[kSums], m_greenFromU[kSums], m_greenFromV[kSums], m_redFromV[kSums];
};

TEST(Yuy2Kernels, EveryColourLiesWithinOneOfTheExactConversion)
{
    // Each frame has one luma for the first pixel of every pair and another
    // for the second; macropixel k of row r has U = k and V = (r + 37k) mod
    // 256, so the first pixels meet every U and V with that luma, and the
    // second ones as many means of two neighbours.
    constexpr int kWidth = 512;
    constexpr int kHeight = 256;
    const struct {
        const char* name;
        unsigned flags;
        ExactConversion exact;
    } standards[] = {{"BT.601", 0, {0.299, 0.114}}, {"BT.709", kFlagBt709, {0.2126, 0.0722}}};
    const std::vector<RowPath> paths = RowPaths();
    Bytes source(kWidth * kHeight * 2);
    Bytes out(source.size() * 2);
    Bytes simd(out.size());
    for (const auto& standard : standards) {
        double largest = 0;
        for (int luma = 0; luma < 256; ++luma) {
            const int secondLuma = 255 - luma;
            for (int r = 0; r < kHeight; ++r) {
                for (int k = 0; k < kWidth / 2; ++k) {
                    std::uint8_t* macro = &source[(r * kWidth / 2 + k) * 4];
                    macro[0] = static_cast<std::uint8_t>(luma);
                    macro[1] = static_cast<std::uint8_t>(k);
                    macro[2] = static_cast<std::uint8_t>(secondLuma);
                    macro[3] = static_cast<std::uint8_t>((r + 37 * k) % 256);
                }
            }
            const YuvCoefficientTable& table = CoefficientsFor(standard.flags);
            for (std::size_t p = 0; p < paths.size(); ++p) {
                Bytes& converted = p == 0 ? out : simd;
                for (int r = 0; r < kHeight; ++r)
                    paths[p].interpolated(&source[r * kWidth * 2], &converted[r * kWidth * 4], kWidth, table);
                if (p > 0 && simd != out)
                    FAIL() << paths[p].name << " differs from the plain path, " << standard.name << ", luma "
                           << luma;
            }
            for (int pixel = 0; pixel < kWidth * kHeight; ++pixel) {
                const std::uint8_t* macro = &source[pixel / 2 * 4];
                const bool rowEnd = pixel % kWidth == kWidth - 1;
                const std::uint8_t* next = pixel % 2 == 0 || rowEnd ? macro : macro + 4;
                const int y = macro[2 * (pixel % 2)];
                double bgr[3];
                standard.exact(y, macro[1] + next[1], macro[3] + next[3], bgr);
                for (int c = 0; c < 3; ++c) {
                    const int got = out[pixel * 4 + c];
                    const double error = std::abs(got - bgr[c]);
                    largest = std::max(largest, error);
                    if (error > 1.0)
                        FAIL() << standard.name << ": pixel " << pixel << " (Y " << y << ") channel " << c
                               << " is " << got << ", exactly " << bgr[c];
                }
            }
        }
        std::printf("%s: largest difference %.3f\n", standard.name, largest);
    }
}

TEST(Yuy2Kernels, RepeatedChromaGivesBothPixelsOfAPairTheirOwnPairsChroma)
{
    // Each pixel as the reference shows the first pixel of a pair, which
    // takes its own pair's chroma alone.
    std::mt19937 random(20261217);
    std::uniform_int_distribution<int> byte(0, 255);
    const Kernel repeated[] = {{"flip repeated", Yuy2ToRgb32FlipRepeatedChroma, false},
                               {"straight repeated", Yuy2ToRgb32StraightRepeatedChroma, true}};
    for (const int width : {2, 18, 34, 1282}) {
        Bytes source(static_cast<std::size_t>(width) * 2 * 2);
        for (auto& b : source)
            b = static_cast<std::uint8_t>(byte(random));
        Bytes seconds = source;  // each pair's second luma moved first
        for (std::size_t i = 0; i < seconds.size(); i += 4)
            std::swap(seconds[i], seconds[i + 2]);
        const Bytes firsts = Convert(kKernels[2], source, width, kFlagBt709);
        const Bytes secondsFirst = Convert(kKernels[2], seconds, width, kFlagBt709);
        for (const Kernel& kernel : repeated) {
            SCOPED_TRACE(testing::Message() << kernel.name << " width " << width);
            Bytes out = Convert(kernel, source, width, kFlagBt709);
            if (kernel.writesBackwards)  // rows in the flip's order to compare
                std::swap_ranges(out.begin(), out.begin() + width * 4, out.begin() + width * 4);
            for (std::size_t pixel = 0; pixel < out.size() / 4; ++pixel) {
                const Bytes& expected = pixel % 2 == 0 ? firsts : secondsFirst;
                const std::size_t from = 4 * (pixel - pixel % 2);
                ASSERT_TRUE(
                    std::equal(out.begin() + 4 * pixel, out.begin() + 4 * pixel + 4, expected.begin() + from))
                    << "pixel " << pixel;
            }
        }
    }
}

TEST(Yuy2Kernels, SimdRowsRunOnThisMachine)
{
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_TRUE(SimdRowsAvailable());
#else
    GTEST_SKIP() << "no SIMD rows on this processor";
#endif
}

TEST(Yuy2Kernels, FrameSizesOutsideWhatTheKernelsTakeAreRefused)
{
    struct Size {
        int width, height;
        std::size_t yuy2Bytes;
    };
    const Size cases[] = {
        {2, 1, 4},
        {1280, 720, 1280 * 720 * 2},
        {kMaxFrameSide, 2048, std::size_t{kMaxFrameSide} * 2048 * 2},
        {0, 1, 0},
        {-2, 4, 0},
        {3, 2, 0},  // half a macropixel
        {2, 0, 0},
        {2, -1, 0},
        {kMaxFrameSide + 2, 2, 0},
        {2, kMaxFrameSide + 1, 0},
        {4096, 4098, 0},  // more pixels than a frame may hold
    };
    for (const Size& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_EQ(Yuy2FrameBytes(c.width, c.height), c.yuy2Bytes);
        EXPECT_EQ(Rgb32FrameBytes(c.width, c.height), 2 * c.yuy2Bytes);
    }
}

}  // namespace
