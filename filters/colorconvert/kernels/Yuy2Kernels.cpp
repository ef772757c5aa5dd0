#include "filters/colorconvert/kernels/Yuy2Kernels.h"

#if defined(__i386__)
#include <cpuid.h>
#endif

#include "filters/colorconvert/kernels/Yuy2Rows.h"

namespace colorconvert {

namespace {

constexpr int kBytesPerYuy2Pixel = 2;
constexpr int kBytesPerRgbPixel = 4;

bool UsableSize(int width, int height)
{
    return width >= 2 && width % 2 == 0 && height >= 1 && width <= kMaxFrameSide && height <= kMaxFrameSide &&
           static_cast<std::int64_t>(width) * height <= kMaxFramePixels;
}

Yuy2RowConverter ChooseSimdRow()
{
#if defined(COLORCONVERT_HAS_SSE2_ROWS)
#if defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || (edx & bit_SSE2) == 0)
        return ConvertRowScalar;
#endif
    return ConvertRowSse2;
#else
    return ConvertRowScalar;
#endif
}

const Yuy2RowConverter g_simdRow = ChooseSimdRow();

std::ptrdiff_t RowCount(const std::uint8_t* start, const std::uint8_t* end, std::ptrdiff_t stride)
{
    return stride > 0 && end > start ? (end - start) / stride : 0;
}

// The last source row first, output rows forwards.
void Flip(Yuy2RowConverter row, const std::uint8_t* start, std::uint8_t* destination, const std::uint8_t* end,
          std::ptrdiff_t stride, std::ptrdiff_t rowBytes, unsigned flags)
{
    const YuvCoefficientTable& table = CoefficientsFor(flags);
    const int width = static_cast<int>(rowBytes / kBytesPerYuy2Pixel);
    const std::ptrdiff_t rows = RowCount(start, end, stride);
    for (std::ptrdiff_t i = rows - 1; i >= 0; --i) {
        row(start + i * stride, destination, width, table);
        destination += 2 * rowBytes;
    }
}

// The last source row first, output rows backwards from the output's end.
void Straight(Yuy2RowConverter row, const std::uint8_t* start, std::uint8_t* destination,
              const std::uint8_t* end, std::ptrdiff_t stride, std::ptrdiff_t rowBytes, unsigned flags)
{
    const YuvCoefficientTable& table = CoefficientsFor(flags);
    const int width = static_cast<int>(rowBytes / kBytesPerYuy2Pixel);
    const std::ptrdiff_t rows = RowCount(start, end, stride);
    for (std::ptrdiff_t i = rows - 1; i >= 0; --i) {
        destination -= 2 * rowBytes;
        row(start + i * stride, destination, width, table);
    }
}

}  // namespace

std::size_t Yuy2FrameBytes(int width, int height)
{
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
    Flip(g_simdRow, sourceStart, destination, sourceEnd, sourceStrideBytes, rowBytes, flags);
}

void Yuy2ToRgb32Straight(const std::uint8_t* sourceStart, std::uint8_t* destination,
                         const std::uint8_t* sourceEnd, std::ptrdiff_t sourceStrideBytes,
                         std::ptrdiff_t rowBytes, unsigned flags)
{
    Straight(g_simdRow, sourceStart, destination, sourceEnd, sourceStrideBytes, rowBytes, flags);
}

void Yuy2ToRgb32FlipReference(const std::uint8_t* sourceStart, std::uint8_t* destination,
                              const std::uint8_t* sourceEnd, std::ptrdiff_t sourceStrideBytes,
                              std::ptrdiff_t rowBytes, unsigned flags)
{
    Flip(ConvertRowScalar, sourceStart, destination, sourceEnd, sourceStrideBytes, rowBytes, flags);
}

void Yuy2ToRgb32StraightReference(const std::uint8_t* sourceStart, std::uint8_t* destination,
                                  const std::uint8_t* sourceEnd, std::ptrdiff_t sourceStrideBytes,
                                  std::ptrdiff_t rowBytes, unsigned flags)
{
    Straight(ConvertRowScalar, sourceStart, destination, sourceEnd, sourceStrideBytes, rowBytes, flags);
}

bool SimdRowsAvailable()
{
    return g_simdRow != ConvertRowScalar;
}

}  // namespace colorconvert
