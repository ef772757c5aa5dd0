#pragma once
// One row of the conversion, shared by the kernels' row walkers.
#include <cstdint>

#include "filters/colorconvert/kernels/YuvCoefficientTable.h"

namespace colorconvert {

using Yuy2RowConverter = void (*)(const std::uint8_t* source, std::uint8_t* destination, int widthPixels,
                                  const YuvCoefficientTable& table);

// Macropixels [first, count) of a row of `count` macropixels, one at a time.
void ConvertMacropixels(const std::uint8_t* row, std::uint8_t* destinationRow, int first, int count,
                        const YuvCoefficientTable& table);

void ConvertRowScalar(const std::uint8_t* source, std::uint8_t* destination, int widthPixels,
                      const YuvCoefficientTable& table);

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#define COLORCONVERT_HAS_SSE2_ROWS 1
// Eight pixels a step with SSE2; the row's last pixels in scalar code.
void ConvertRowSse2(const std::uint8_t* source, std::uint8_t* destination, int widthPixels,
                    const YuvCoefficientTable& table);
#endif

}  // namespace colorconvert
