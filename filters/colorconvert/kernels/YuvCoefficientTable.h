#pragma once
// The integer coefficients of one studio-range YUV to RGB conversion and the
// 16-bit fixed-point arithmetic every kernel path shares, so that the SIMD
// rows give exactly the plain rows' bytes. Each term is a high-half product
// of 16-bit words, as one SIMD multiply makes it; a channel is the sum of its
// terms in 1/32 steps, which stays within 16 bits for any input.
#include <cstdint>

namespace colorconvert {

struct YuvCoefficientTable {
    std::int16_t lumaGain;  // Q13, on the luma byte
    // Q13, on twice the centred chroma (the sum of two samples less 256).
    std::int16_t redFromV;
    std::int16_t greenFromU;
    std::int16_t greenFromV;
    std::int16_t blueFromU;
};

constexpr int kLumaOffset = 16;
constexpr int kChromaCentre = 128;
// A channel's sum is in 1/32 steps; half a step rounds it.
constexpr int kShift = 5;
constexpr int kRounding = 1 << (kShift - 1);

// The luma byte shifted to the top of a word, times the gain, high half.
constexpr int LumaTerm(int luma, const YuvCoefficientTable& t)
{
    return (luma << 8) * t.lumaGain >> 16;
}

// What every channel adds to the luma term: the rounding less black's term,
// so that black comes out exactly 0.
constexpr int LumaBias(const YuvCoefficientTable& t)
{
    return kRounding - LumaTerm(kLumaOffset, t);
}

// Twice the centred chroma (-256..254) shifted to the top of a word, times a
// coefficient, high half: floor(chroma x coefficient / 512).
constexpr int ChromaTerm(int twiceCentredChroma, int coefficient)
{
    return (twiceCentredChroma << 7) * coefficient >> 16;
}

extern const YuvCoefficientTable kBt601;
extern const YuvCoefficientTable kBt709;

// Bit 0 of a kernel's flags selects BT.709, otherwise BT.601.
constexpr unsigned kFlagBt709 = 1;
const YuvCoefficientTable& CoefficientsFor(unsigned flags);

}  // namespace colorconvert
