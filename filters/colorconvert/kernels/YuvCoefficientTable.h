#pragma once
// The integer coefficients of one studio-range YUV to RGB conversion. The
// luma gain is Q14; the chroma coefficients act on twice the centred chroma,
// so their effective scale is 1/8192.
#include <cstdint>

namespace colorconvert {

struct YuvCoefficientTable {
    std::int16_t lumaGain;
    std::int16_t redFromV;
    std::int16_t greenFromU;
    std::int16_t greenFromV;
    std::int16_t blueFromU;
};

// Luma offset, chroma centre and the rounding before the shift by 14.
constexpr int kLumaOffset = 16;
constexpr int kChromaCentre = 128;
constexpr int kRounding = 8192;
constexpr int kShift = 14;

extern const YuvCoefficientTable kBt601;
extern const YuvCoefficientTable kBt709;

// Bit 0 of a kernel's flags selects BT.709, otherwise BT.601.
constexpr unsigned kFlagBt709 = 1;
const YuvCoefficientTable& CoefficientsFor(unsigned flags);

}  // namespace colorconvert
