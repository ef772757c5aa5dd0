#pragma once
// One row of the conversion, shared by the kernels' row walkers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "filters/colorconvert/kernels/YuvCoefficientTable.h"

namespace colorconvert {

// Where the second pixel of a pair takes its chroma from: the mean of its own
// and the next pair's (the filter's), or its own pair's alone (what most
// converters do; kept to measure the interpolation against).
enum class ChromaSiting { Interpolated = 1, Repeated };

using Yuy2RowConverter = void (*)(const std::uint8_t* source, std::uint8_t* destination, int widthPixels,
                                  const YuvCoefficientTable& table);

// One instruction set's rows, with the chroma interpolated and repeated.
struct Yuy2RowSet {
    const char* name;  // "AVX-512", "AVX2", "SSE2" or "none"
    Yuy2RowConverter interpolated;
    Yuy2RowConverter repeated;
};

// The SIMD row sets this processor and system run, widest first; the
// kernels take the first. Empty where there are none.
std::vector<Yuy2RowSet> RunnableSimdRowSets();

// The kernels' row walkers (see Yuy2Kernels.h) with the given row, so that
// each row set can be measured in the frame as the filter converts it.
void ConvertFrameFlip(Yuy2RowConverter row, const std::uint8_t* sourceStart, std::uint8_t* destination,
                      const std::uint8_t* sourceEnd, std::ptrdiff_t sourceStrideBytes,
                      std::ptrdiff_t rowBytes, unsigned flags);
void ConvertFrameStraight(Yuy2RowConverter row, const std::uint8_t* sourceStart, std::uint8_t* destination,
                          const std::uint8_t* sourceEnd, std::ptrdiff_t sourceStrideBytes,
                          std::ptrdiff_t rowBytes, unsigned flags);

// Macropixels [first, count) of a row of `count` macropixels, one at a time.
void ConvertMacropixels(const std::uint8_t* row, std::uint8_t* destinationRow, int first, int count,
                        const YuvCoefficientTable& table, ChromaSiting siting = ChromaSiting::Interpolated);

void ConvertRowScalar(const std::uint8_t* source, std::uint8_t* destination, int widthPixels,
                      const YuvCoefficientTable& table);
void ConvertRowScalarRepeated(const std::uint8_t* source, std::uint8_t* destination, int widthPixels,
                              const YuvCoefficientTable& table);

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#define COLORCONVERT_HAS_SSE2_ROWS 1
// The step helpers must be inlined: the Windows calling convention passes
// vector arguments through memory, which made a call cost half a step.
#define COLORCONVERT_INLINE inline __attribute__((always_inline))
// Eight pixels a step with SSE2 from `firstPixel` (a multiple of 8) on; the
// row's last pixels in scalar code.
void ConvertRowSse2From(const std::uint8_t* source, std::uint8_t* destination, int firstPixel,
                        int widthPixels, const YuvCoefficientTable& table, ChromaSiting siting);
void ConvertRowSse2(const std::uint8_t* source, std::uint8_t* destination, int widthPixels,
                    const YuvCoefficientTable& table);
void ConvertRowSse2Repeated(const std::uint8_t* source, std::uint8_t* destination, int widthPixels,
                            const YuvCoefficientTable& table);
// Sixteen pixels a step with AVX2, the same arithmetic; the rest of the row
// with SSE2. Only where the processor and the system run AVX2.
void ConvertRowAvx2(const std::uint8_t* source, std::uint8_t* destination, int widthPixels,
                    const YuvCoefficientTable& table);
void ConvertRowAvx2Repeated(const std::uint8_t* source, std::uint8_t* destination, int widthPixels,
                            const YuvCoefficientTable& table);
// The same from `firstPixel` (a multiple of 16) on.
void ConvertRowAvx2From(const std::uint8_t* source, std::uint8_t* destination, int firstPixel,
                        int widthPixels, const YuvCoefficientTable& table, ChromaSiting siting);
// Thirty-two pixels a step with AVX-512 (words and byte permutes), the same
// arithmetic; the rest of the row with AVX2. Only where the processor and the
// system run AVX-512BW and VBMI.
void ConvertRowAvx512(const std::uint8_t* source, std::uint8_t* destination, int widthPixels,
                      const YuvCoefficientTable& table);
void ConvertRowAvx512Repeated(const std::uint8_t* source, std::uint8_t* destination, int widthPixels,
                              const YuvCoefficientTable& table);
#endif

}  // namespace colorconvert
