/*
 * Converts whole YUY2 frames by running one row converter over each row, having chosen at start-up
 * the widest converters the processor can run. Each kernel only pairs a converter with one of two
 * walks, from the last source row up or from the first down. Both walks derive the pixels per row
 * and the row count from the byte counts and pointers given. Frame limits are applied in the size
 * functions alone, so a caller must consult those first.
 */
#include "filters/colorconvert/kernels/Yuy2Kernels.h"

#include "filters/colorconvert/kernels/Yuy2Rows.h"

namespace colorconvert {

namespace {

constexpr int kBytesPerYuy2Pixel = 2;
constexpr int kBytesPerRgbPixel = 4;

// The area limit can bite before the side limit: 8192 x 2048 is exactly kMaxFramePixels and
// passes, 8192 x 2049 fails.
bool UsableSize(int width, int height)
{
    return width >= 2 && width % 2 == 0 && height >= 1 && width <= kMaxFrameSide && height <= kMaxFrameSide &&
           static_cast<std::int64_t>(width) * height <= kMaxFramePixels;
}

// Takes the head of the list, so the list's order decides which rows run; the scalar pair fills in
// when it is empty.
Yuy2RowSet ChooseSimdRows()
{
    const std::vector<Yuy2RowSet> sets = RunnableSimdRowSets();
    return sets.empty() ? Yuy2RowSet{"none", ConvertRowScalar, ConvertRowScalarRepeated} : sets.front();
}

// Set once during static initialisation and only read afterwards, so threads share it without a
// lock; nothing that runs earlier may call the kernels.
const Yuy2RowSet g_simdRows = ChooseSimdRows();

constexpr std::ptrdiff_t kCacheLineBytes = 64;

// The processor's own prefetch follows a row forwards but is slow to follow
// the jump back to the row above: the bottom-up walk asks for that row while
// it converts the current one.
void PrefetchRow(const std::uint8_t* row, std::ptrdiff_t rowBytes)
{
    // A prefetch is only a hint: a missed line costs time, not correctness.
    for (std::ptrdiff_t at = 0; at < rowBytes; at += kCacheLineBytes)
        __builtin_prefetch(row + at);
}

std::ptrdiff_t RowCount(const std::uint8_t* start, const std::uint8_t* end, std::ptrdiff_t stride)
{
    // The division drops a part row, so `end` must lie past the last row's padding: with a stride
    // of 1300, two rows ending at byte 2580 count as 1, at 2600 as 2. A zero or negative stride
    // gives no rows.
    return stride > 0 && end > start ? (end - start) / stride : 0;
}

}  // namespace

// The widest set must stay first, as ChooseSimdRows takes the front. The tests are independent, so
// a processor with AVX-512 lists its narrower sets too.
std::vector<Yuy2RowSet> RunnableSimdRowSets()
{
    std::vector<Yuy2RowSet> sets;
#if defined(COLORCONVERT_HAS_SSE2_ROWS)
    // Runs before the run-time library's own start-up code may have.
    __builtin_cpu_init();
    // Each wide answer covers the system's saving of the wider registers too.
    if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi"))
        sets.push_back({"AVX-512", ConvertRowAvx512, ConvertRowAvx512Repeated});
    if (__builtin_cpu_supports("avx2"))
        sets.push_back({"AVX2", ConvertRowAvx2, ConvertRowAvx2Repeated});
    if (__builtin_cpu_supports("sse2"))
        sets.push_back({"SSE2", ConvertRowSse2, ConvertRowSse2Repeated});
#endif
    return sets;
}

// The last source row first, output rows forwards.
void ConvertFrameFlip(Yuy2RowConverter row, const std::uint8_t* start, std::uint8_t* destination,
                      const std::uint8_t* end, std::ptrdiff_t stride, std::ptrdiff_t rowBytes, unsigned flags)
{
    const YuvCoefficientTable& table = CoefficientsFor(flags);
    const int width = static_cast<int>(rowBytes / kBytesPerYuy2Pixel);
    const std::ptrdiff_t rows = RowCount(start, end, stride);
    // The index is signed so that the loop can end below 0; with no rows it starts at -1.
    for (std::ptrdiff_t i = rows - 1; i >= 0; --i) {
        if (i > 0)
            PrefetchRow(start + (i - 1) * stride, rowBytes);
        row(start + i * stride, destination, width, table);
        // Two source bytes become four, so a row of 1280 bytes advances the output by 2560, with
        // no gap between rows.
        destination += 2 * rowBytes;
    }
}

// Output rows forwards from `end` less the whole output, the first source
// row first: memory is walked in the order it lies.
void ConvertFrameStraight(Yuy2RowConverter row, const std::uint8_t* start, std::uint8_t* end,
                          const std::uint8_t* sourceEnd, std::ptrdiff_t stride, std::ptrdiff_t rowBytes,
                          unsigned flags)
{
    const YuvCoefficientTable& table = CoefficientsFor(flags);
    const int width = static_cast<int>(rowBytes / kBytesPerYuy2Pixel);
    const std::ptrdiff_t rows = RowCount(start, sourceEnd, stride);
    // For 480 rows of 1280 bytes this is 1,228,800 bytes before `end`. The same count drives the
    // loop, so the last row finishes exactly at `end`.
    std::uint8_t* destination = end - rows * 2 * rowBytes;
    for (std::ptrdiff_t i = 0; i < rows; ++i) {
        row(start + i * stride, destination, width, table);
        destination += 2 * rowBytes;
    }
}

std::size_t Yuy2FrameBytes(int width, int height)
{
    // The cast comes first so that the product is formed in size_t; 640 x 480 gives 614,400.
    return UsableSize(width, height) ? static_cast<std::size_t>(width) * height * kBytesPerYuy2Pixel : 0;
}

std::size_t Rgb32FrameBytes(int width, int height)
{
    return UsableSize(width, height) ? static_cast<std::size_t>(width) * height * kBytesPerRgbPixel : 0;
}

void Yuy2ToRgb32Flip(const std::uint8_t* sourceStart, std::uint8_t* destination,
                     const std::uint8_t* sourceEnd, std::ptrdiff_t sourceStrideBytes, std::ptrdiff_t rowBytes,
                     unsigned flags)
{
    ConvertFrameFlip(g_simdRows.interpolated, sourceStart, destination, sourceEnd, sourceStrideBytes,
                     rowBytes, flags);
}

void Yuy2ToRgb32Straight(const std::uint8_t* sourceStart, std::uint8_t* destination,
                         const std::uint8_t* sourceEnd, std::ptrdiff_t sourceStrideBytes,
                         std::ptrdiff_t rowBytes, unsigned flags)
{
    ConvertFrameStraight(g_simdRows.interpolated, sourceStart, destination, sourceEnd, sourceStrideBytes,
                         rowBytes, flags);
}

void Yuy2ToRgb32FlipReference(const std::uint8_t* sourceStart, std::uint8_t* destination,
                              const std::uint8_t* sourceEnd, std::ptrdiff_t sourceStrideBytes,
                              std::ptrdiff_t rowBytes, unsigned flags)
{
    // The plain rows, whatever g_simdRows holds.
    ConvertFrameFlip(ConvertRowScalar, sourceStart, destination, sourceEnd, sourceStrideBytes, rowBytes,
                     flags);
}

void Yuy2ToRgb32StraightReference(const std::uint8_t* sourceStart, std::uint8_t* destination,
                                  const std::uint8_t* sourceEnd, std::ptrdiff_t sourceStrideBytes,
                                  std::ptrdiff_t rowBytes, unsigned flags)
{
    ConvertFrameStraight(ConvertRowScalar, sourceStart, destination, sourceEnd, sourceStrideBytes, rowBytes,
                         flags);
}

void Yuy2ToRgb32FlipRepeatedChroma(const std::uint8_t* sourceStart, std::uint8_t* destination,
                                   const std::uint8_t* sourceEnd, std::ptrdiff_t sourceStrideBytes,
                                   std::ptrdiff_t rowBytes, unsigned flags)
{
    ConvertFrameFlip(g_simdRows.repeated, sourceStart, destination, sourceEnd, sourceStrideBytes, rowBytes,
                     flags);
}

void Yuy2ToRgb32StraightRepeatedChroma(const std::uint8_t* sourceStart, std::uint8_t* destination,
                                       const std::uint8_t* sourceEnd, std::ptrdiff_t sourceStrideBytes,
                                       std::ptrdiff_t rowBytes, unsigned flags)
{
    ConvertFrameStraight(g_simdRows.repeated, sourceStart, destination, sourceEnd, sourceStrideBytes,
                         rowBytes, flags);
}

bool SimdRowsAvailable()
{
    // Both converters are chosen together, so testing one pointer answers for the pair.
    return g_simdRows.interpolated != ConvertRowScalar;
}

const char* SimdRowsName()
{
    return g_simdRows.name;
}

}  // namespace colorconvert
