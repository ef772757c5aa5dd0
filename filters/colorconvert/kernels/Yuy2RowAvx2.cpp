// Compiled with AVX2 enabled; the kernels choose these rows only after asking
// the processor and the system. Includes nothing with inline code of its own,
// so no AVX2 instruction leaks into code shared with other files. Each
// 128-bit lane does what one SSE2 step does, on eight pixels of its own.
#include <immintrin.h>

#include "filters/colorconvert/kernels/Yuy2Rows.h"

namespace colorconvert {

namespace {

constexpr int kStepPixels = 16;
// A step reads 32 bytes and, for its last pixel's chroma, 4 more.
constexpr int kLookAheadPixels = 2;

struct Constants {
    __m256i chromaMask;  // each word's high byte
    __m256i sign;        // makes a word's chroma x 256 twice the centred chroma x 128
    __m256i lumaGain;
    __m256i lumaBias;
    __m256i red;
    __m256i greenU;
    __m256i greenV;
    __m256i blue;
    __m256i alpha;
};

Constants MakeConstants(const YuvCoefficientTable& t)
{
    Constants c;
    c.chromaMask = _mm256_set1_epi16(static_cast<short>(0xFF00));
    c.sign = _mm256_set1_epi16(static_cast<short>(0x8000));
    c.lumaGain = _mm256_set1_epi16(t.lumaGain);
    c.lumaBias = _mm256_set1_epi16(static_cast<short>(LumaBias(t)));
    c.red = _mm256_set1_epi16(t.redFromV);
    c.greenU = _mm256_set1_epi16(t.greenFromU);
    c.greenV = _mm256_set1_epi16(t.greenFromV);
    c.blue = _mm256_set1_epi16(t.blueFromU);
    c.alpha = _mm256_set1_epi16(0xFF);
    return c;
}

// The odd pixels' chroma: the mean of their pair's and the next pair's,
// rounded up, which is exact as both are even.
COLORCONVERT_INLINE __m256i Mean(__m256i chroma, __m256i nextChroma)
{
    return _mm256_avg_epu16(chroma, nextChroma);
}

// Sixteen pixels from the 32 source bytes `raw`; `chroma` holds the words
// U V of its macropixels x 256, `oddChroma` those of the odd pixels.
COLORCONVERT_INLINE void ConvertStep(__m256i raw, __m256i chroma, __m256i oddChroma, std::uint8_t* out,
                                     const Constants& c)
{
    const __m256i luma =
        _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_slli_epi16(raw, 8), c.lumaGain), c.lumaBias);
    const __m256i u =
        _mm256_xor_si256(_mm256_blend_epi16(chroma, _mm256_slli_epi32(oddChroma, 16), 0xAA), c.sign);
    const __m256i v =
        _mm256_xor_si256(_mm256_blend_epi16(_mm256_srli_epi32(chroma, 16), oddChroma, 0xAA), c.sign);

    const __m256i b = _mm256_srai_epi16(_mm256_add_epi16(luma, _mm256_mulhi_epi16(u, c.blue)), kShift);
    const __m256i g =
        _mm256_srai_epi16(_mm256_add_epi16(_mm256_add_epi16(luma, _mm256_mulhi_epi16(u, c.greenU)),
                                           _mm256_mulhi_epi16(v, c.greenV)),
                          kShift);
    const __m256i r = _mm256_srai_epi16(_mm256_add_epi16(luma, _mm256_mulhi_epi16(v, c.red)), kShift);

    const __m256i br = _mm256_packus_epi16(b, r);
    const __m256i ga = _mm256_packus_epi16(g, c.alpha);
    const __m256i bg = _mm256_unpacklo_epi8(br, ga);
    const __m256i ra = _mm256_unpackhi_epi8(br, ga);
    // `first` holds pixels 0..3 and 8..11, `second` 4..7 and 12..15.
    const __m256i first = _mm256_unpacklo_epi16(bg, ra);
    const __m256i second = _mm256_unpackhi_epi16(bg, ra);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(first, second, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_permute2x128_si256(first, second, 0x31));
}

template <ChromaSiting kSiting>
void ConvertRow(const std::uint8_t* source, std::uint8_t* destination, int firstPixel, int widthPixels,
                const YuvCoefficientTable& table)
{
    const Constants c = MakeConstants(table);
    constexpr int kReach =
        kSiting == ChromaSiting::Interpolated ? kStepPixels + kLookAheadPixels : kStepPixels;
    int x = firstPixel;
    for (; x + kReach <= widthPixels; x += kStepPixels) {
        const std::uint8_t* in = source + 2 * x;
        const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        const __m256i chroma = _mm256_and_si256(raw, c.chromaMask);
        if constexpr (kSiting == ChromaSiting::Interpolated) {
            const __m256i ahead = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 4));
            ConvertStep(raw, chroma, Mean(chroma, _mm256_and_si256(ahead, c.chromaMask)), destination + 4 * x,
                        c);
        } else {
            ConvertStep(raw, chroma, chroma, destination + 4 * x, c);
        }
    }
    if constexpr (kSiting == ChromaSiting::Interpolated) {
        if (x + kStepPixels <= widthPixels) {
            // Sixteen pixels left: each macropixel's successor is the next
            // one in the same load, the last one its own.
            const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + 2 * x));
            const __m256i chroma = _mm256_and_si256(raw, c.chromaMask);
            const __m256i next =
                _mm256_permutevar8x32_epi32(chroma, _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 7));
            ConvertStep(raw, chroma, Mean(chroma, next), destination + 4 * x, c);
            x += kStepPixels;
        }
    }
    _mm256_zeroupper();
    if (x < widthPixels)
        ConvertRowSse2From(source, destination, x, widthPixels, table, kSiting);
}

}  // namespace

void ConvertRowAvx2From(const std::uint8_t* source, std::uint8_t* destination, int firstPixel,
                        int widthPixels, const YuvCoefficientTable& table, ChromaSiting siting)
{
    if (siting == ChromaSiting::Interpolated)
        ConvertRow<ChromaSiting::Interpolated>(source, destination, firstPixel, widthPixels, table);
    else
        ConvertRow<ChromaSiting::Repeated>(source, destination, firstPixel, widthPixels, table);
}

void ConvertRowAvx2(const std::uint8_t* source, std::uint8_t* destination, int widthPixels,
                    const YuvCoefficientTable& table)
{
    ConvertRow<ChromaSiting::Interpolated>(source, destination, 0, widthPixels, table);
}

void ConvertRowAvx2Repeated(const std::uint8_t* source, std::uint8_t* destination, int widthPixels,
                            const YuvCoefficientTable& table)
{
    ConvertRow<ChromaSiting::Repeated>(source, destination, 0, widthPixels, table);
}

}  // namespace colorconvert
