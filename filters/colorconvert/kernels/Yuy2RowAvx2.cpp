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
    __m256i lumaMask;
    __m256i lumaOffset;
    __m256i chromaBias;
    __m256i lumaGain;
    __m256i red;    // word pairs (0, Kr) against (u, v)
    __m256i green;  // (Kgu, Kgv)
    __m256i blue;   // (Kbu, 0)
    __m256i rounding;
    __m256i alpha;
};

int WordPair(int low, int high)
{
    return static_cast<int>((static_cast<unsigned>(static_cast<std::uint16_t>(high)) << 16) |
                            static_cast<std::uint16_t>(low));
}

Constants MakeConstants(const YuvCoefficientTable& t)
{
    Constants c;
    c.lumaMask = _mm256_set1_epi16(0x00FF);
    c.lumaOffset = _mm256_set1_epi16(kLumaOffset);
    c.chromaBias = _mm256_set1_epi16(2 * kChromaCentre);
    c.lumaGain = _mm256_set1_epi16(t.lumaGain);
    c.red = _mm256_set1_epi32(WordPair(0, t.redFromV));
    c.green = _mm256_set1_epi32(WordPair(t.greenFromU, t.greenFromV));
    c.blue = _mm256_set1_epi32(WordPair(t.blueFromU, 0));
    c.rounding = _mm256_set1_epi32(kRounding);
    c.alpha = _mm256_set1_epi16(0xFF);
    return c;
}

COLORCONVERT_INLINE __m256i Channel(__m256i luma, __m256i chromaPairs, __m256i coefficients)
{
    return _mm256_srai_epi32(_mm256_add_epi32(luma, _mm256_madd_epi16(chromaPairs, coefficients)), kShift);
}

// Sixteen pixels from the 32 source bytes `raw`; `chroma` holds the words
// U V of its macropixels, `nextChroma` those of each one's successor.
COLORCONVERT_INLINE void ConvertStep(__m256i raw, __m256i chroma, __m256i nextChroma, std::uint8_t* out,
                                     const Constants& c)
{
    const __m256i y = _mm256_sub_epi16(_mm256_and_si256(raw, c.lumaMask), c.lumaOffset);
    const __m256i evenChroma = _mm256_sub_epi16(_mm256_add_epi16(chroma, chroma), c.chromaBias);
    const __m256i oddChroma = _mm256_sub_epi16(_mm256_add_epi16(chroma, nextChroma), c.chromaBias);
    const __m256i uvLow = _mm256_unpacklo_epi32(evenChroma, oddChroma);
    const __m256i uvHigh = _mm256_unpackhi_epi32(evenChroma, oddChroma);

    const __m256i productLow = _mm256_mullo_epi16(y, c.lumaGain);
    const __m256i productHigh = _mm256_mulhi_epi16(y, c.lumaGain);
    const __m256i lumaLow = _mm256_add_epi32(_mm256_unpacklo_epi16(productLow, productHigh), c.rounding);
    const __m256i lumaHigh = _mm256_add_epi32(_mm256_unpackhi_epi16(productLow, productHigh), c.rounding);

    const __m256i r = _mm256_packs_epi32(Channel(lumaLow, uvLow, c.red), Channel(lumaHigh, uvHigh, c.red));
    const __m256i g =
        _mm256_packs_epi32(Channel(lumaLow, uvLow, c.green), Channel(lumaHigh, uvHigh, c.green));
    const __m256i b = _mm256_packs_epi32(Channel(lumaLow, uvLow, c.blue), Channel(lumaHigh, uvHigh, c.blue));

    const __m256i bgLow = _mm256_unpacklo_epi16(b, g);
    const __m256i bgHigh = _mm256_unpackhi_epi16(b, g);
    const __m256i raLow = _mm256_unpacklo_epi16(r, c.alpha);
    const __m256i raHigh = _mm256_unpackhi_epi16(r, c.alpha);
    // `first` holds pixels 0..3 and 8..11, `second` 4..7 and 12..15.
    const __m256i first =
        _mm256_packus_epi16(_mm256_unpacklo_epi32(bgLow, raLow), _mm256_unpackhi_epi32(bgLow, raLow));
    const __m256i second =
        _mm256_packus_epi16(_mm256_unpacklo_epi32(bgHigh, raHigh), _mm256_unpackhi_epi32(bgHigh, raHigh));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(first, second, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_permute2x128_si256(first, second, 0x31));
}

template <ChromaSiting kSiting>
void ConvertRow(const std::uint8_t* source, std::uint8_t* destination, int widthPixels,
                const YuvCoefficientTable& table)
{
    const Constants c = MakeConstants(table);
    constexpr int kReach =
        kSiting == ChromaSiting::Interpolated ? kStepPixels + kLookAheadPixels : kStepPixels;
    int x = 0;
    for (; x + kReach <= widthPixels; x += kStepPixels) {
        const std::uint8_t* in = source + 2 * x;
        const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        const __m256i chroma = _mm256_srli_epi16(raw, 8);
        if constexpr (kSiting == ChromaSiting::Interpolated) {
            const __m256i ahead = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 4));
            ConvertStep(raw, chroma, _mm256_srli_epi16(ahead, 8), destination + 4 * x, c);
        } else {
            ConvertStep(raw, chroma, chroma, destination + 4 * x, c);
        }
    }
    _mm256_zeroupper();
    ConvertRowSse2From(source, destination, x, widthPixels, table, kSiting);
}

}  // namespace

void ConvertRowAvx2(const std::uint8_t* source, std::uint8_t* destination, int widthPixels,
                    const YuvCoefficientTable& table)
{
    ConvertRow<ChromaSiting::Interpolated>(source, destination, widthPixels, table);
}

void ConvertRowAvx2Repeated(const std::uint8_t* source, std::uint8_t* destination, int widthPixels,
                            const YuvCoefficientTable& table)
{
    ConvertRow<ChromaSiting::Repeated>(source, destination, widthPixels, table);
}

}  // namespace colorconvert
