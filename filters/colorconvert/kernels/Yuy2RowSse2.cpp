// Compiled with SSE2 enabled (also on i686, where the kernels choose it only
// after asking the processor); includes nothing with inline code of its own,
// so no SSE2 instruction leaks into code shared with other files.
#include <emmintrin.h>

#include "filters/colorconvert/kernels/Yuy2Rows.h"

namespace colorconvert {

namespace {

constexpr int kStepPixels = 8;
// A step reads 16 bytes and, for its last pixel's chroma, 4 more.
constexpr int kLookAheadPixels = 2;

struct Constants {
    __m128i chromaMask;  // each word's high byte
    __m128i lowWords;    // the low word of each double word
    __m128i sign;        // makes a word's chroma x 256 twice the centred chroma x 128
    __m128i lumaGain;
    __m128i lumaBias;
    __m128i red;
    __m128i greenU;
    __m128i greenV;
    __m128i blue;
    __m128i alpha;
};

Constants MakeConstants(const YuvCoefficientTable& t)
{
    Constants c;
    c.chromaMask = _mm_set1_epi16(static_cast<short>(0xFF00));
    c.lowWords = _mm_set1_epi32(0xFFFF);
    c.sign = _mm_set1_epi16(static_cast<short>(0x8000));
    c.lumaGain = _mm_set1_epi16(t.lumaGain);
    c.lumaBias = _mm_set1_epi16(static_cast<short>(LumaBias(t)));
    c.red = _mm_set1_epi16(t.redFromV);
    c.greenU = _mm_set1_epi16(t.greenFromU);
    c.greenV = _mm_set1_epi16(t.greenFromV);
    c.blue = _mm_set1_epi16(t.blueFromU);
    c.alpha = _mm_set1_epi16(0xFF);
    return c;
}

// The odd pixels' chroma: the mean of their pair's and the next pair's,
// rounded up, which is exact as both are even.
COLORCONVERT_INLINE __m128i Mean(__m128i chroma, __m128i nextChroma)
{
    return _mm_avg_epu16(chroma, nextChroma);
}

// Eight pixels from the 16 source bytes `raw`. `chroma` holds the words
// U0 V0 .. U3 V3 of its macropixels x 256, `oddChroma` those of its odd
// pixels.
COLORCONVERT_INLINE void ConvertStep(__m128i raw, __m128i chroma, __m128i oddChroma, std::uint8_t* out,
                                     const Constants& c)
{
    const __m128i luma = _mm_add_epi16(_mm_mulhi_epu16(_mm_slli_epi16(raw, 8), c.lumaGain), c.lumaBias);
    // Each pixel's chroma beside its luma: the even pixels' from the
    // macropixel, the odd pixels' from the means.
    const __m128i u =
        _mm_xor_si128(_mm_or_si128(_mm_and_si128(chroma, c.lowWords), _mm_slli_epi32(oddChroma, 16)), c.sign);
    const __m128i v = _mm_xor_si128(
        _mm_or_si128(_mm_srli_epi32(chroma, 16), _mm_andnot_si128(c.lowWords, oddChroma)), c.sign);

    const __m128i b = _mm_srai_epi16(_mm_add_epi16(luma, _mm_mulhi_epi16(u, c.blue)), kShift);
    const __m128i g = _mm_srai_epi16(
        _mm_add_epi16(_mm_add_epi16(luma, _mm_mulhi_epi16(u, c.greenU)), _mm_mulhi_epi16(v, c.greenV)),
        kShift);
    const __m128i r = _mm_srai_epi16(_mm_add_epi16(luma, _mm_mulhi_epi16(v, c.red)), kShift);

    // Bytes B0..B7 R0..R7 and G0..G7 A0..A7, then B G pairs and R A pairs.
    const __m128i br = _mm_packus_epi16(b, r);
    const __m128i ga = _mm_packus_epi16(g, c.alpha);
    const __m128i bg = _mm_unpacklo_epi8(br, ga);
    const __m128i ra = _mm_unpackhi_epi8(br, ga);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(bg, ra));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(bg, ra));
}

}  // namespace

void ConvertRowSse2From(const std::uint8_t* source, std::uint8_t* destination, int firstPixel,
                        int widthPixels, const YuvCoefficientTable& table, ChromaSiting siting)
{
    const Constants c = MakeConstants(table);
    int x = firstPixel;
    if (siting == ChromaSiting::Repeated) {
        for (; x + kStepPixels <= widthPixels; x += kStepPixels) {
            const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 2 * x));
            const __m128i chroma = _mm_and_si128(raw, c.chromaMask);
            ConvertStep(raw, chroma, chroma, destination + 4 * x, c);
        }
        ConvertMacropixels(source, destination, x / 2, widthPixels / 2, table, siting);
        return;
    }
    for (; x + kStepPixels + kLookAheadPixels <= widthPixels; x += kStepPixels) {
        const std::uint8_t* in = source + 2 * x;
        const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i ahead = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4));
        const __m128i chroma = _mm_and_si128(raw, c.chromaMask);
        ConvertStep(raw, chroma, Mean(chroma, _mm_and_si128(ahead, c.chromaMask)), destination + 4 * x, c);
    }
    if (x + kStepPixels <= widthPixels) {
        // The row's last eight pixels: the last macropixel is its own successor.
        const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 2 * x));
        const __m128i chroma = _mm_and_si128(raw, c.chromaMask);
        ConvertStep(raw, chroma, Mean(chroma, _mm_shuffle_epi32(chroma, _MM_SHUFFLE(3, 3, 2, 1))),
                    destination + 4 * x, c);
        x += kStepPixels;
    }
    ConvertMacropixels(source, destination, x / 2, widthPixels / 2, table);
}

void ConvertRowSse2(const std::uint8_t* source, std::uint8_t* destination, int widthPixels,
                    const YuvCoefficientTable& table)
{
    ConvertRowSse2From(source, destination, 0, widthPixels, table, ChromaSiting::Interpolated);
}

void ConvertRowSse2Repeated(const std::uint8_t* source, std::uint8_t* destination, int widthPixels,
                            const YuvCoefficientTable& table)
{
    ConvertRowSse2From(source, destination, 0, widthPixels, table, ChromaSiting::Repeated);
}

}  // namespace colorconvert
