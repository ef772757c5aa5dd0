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
    __m128i lumaMask;
    __m128i lumaOffset;
    __m128i chromaBias;
    __m128i lumaGain;
    __m128i red;    // word pairs (0, Kr) against (u, v)
    __m128i green;  // (Kgu, Kgv)
    __m128i blue;   // (Kbu, 0)
    __m128i rounding;
    __m128i alpha;
};

int WordPair(int low, int high)
{
    return static_cast<int>((static_cast<unsigned>(static_cast<std::uint16_t>(high)) << 16) |
                            static_cast<std::uint16_t>(low));
}

Constants MakeConstants(const YuvCoefficientTable& t)
{
    Constants c;
    c.lumaMask = _mm_set1_epi16(0x00FF);
    c.lumaOffset = _mm_set1_epi16(kLumaOffset);
    c.chromaBias = _mm_set1_epi16(2 * kChromaCentre);
    c.lumaGain = _mm_set1_epi16(t.lumaGain);
    c.red = _mm_set1_epi32(WordPair(0, t.redFromV));
    c.green = _mm_set1_epi32(WordPair(t.greenFromU, t.greenFromV));
    c.blue = _mm_set1_epi32(WordPair(t.blueFromU, 0));
    c.rounding = _mm_set1_epi32(kRounding);
    c.alpha = _mm_set1_epi16(0xFF);
    return c;
}

// One channel of four pixels: (luma + chroma pairs x coefficients) >> 14.
COLORCONVERT_INLINE __m128i Channel(__m128i luma, __m128i chromaPairs, __m128i coefficients)
{
    return _mm_srai_epi32(_mm_add_epi32(luma, _mm_madd_epi16(chromaPairs, coefficients)), kShift);
}

// Eight pixels from the 16 source bytes `raw`; `chroma` holds the words
// U0 V0 .. U3 V3 of its macropixels, `nextChroma` those of each one's successor.
COLORCONVERT_INLINE void ConvertStep(__m128i raw, __m128i chroma, __m128i nextChroma, std::uint8_t* out,
                                     const Constants& c)
{
    const __m128i y = _mm_sub_epi16(_mm_and_si128(raw, c.lumaMask), c.lumaOffset);
    const __m128i evenChroma = _mm_sub_epi16(_mm_add_epi16(chroma, chroma), c.chromaBias);
    const __m128i oddChroma = _mm_sub_epi16(_mm_add_epi16(chroma, nextChroma), c.chromaBias);
    // (u, v) word pairs of pixels 0..3 and 4..7.
    const __m128i uvLow = _mm_unpacklo_epi32(evenChroma, oddChroma);
    const __m128i uvHigh = _mm_unpackhi_epi32(evenChroma, oddChroma);

    const __m128i productLow = _mm_mullo_epi16(y, c.lumaGain);
    const __m128i productHigh = _mm_mulhi_epi16(y, c.lumaGain);
    const __m128i lumaLow = _mm_add_epi32(_mm_unpacklo_epi16(productLow, productHigh), c.rounding);
    const __m128i lumaHigh = _mm_add_epi32(_mm_unpackhi_epi16(productLow, productHigh), c.rounding);

    const __m128i r = _mm_packs_epi32(Channel(lumaLow, uvLow, c.red), Channel(lumaHigh, uvHigh, c.red));
    const __m128i g = _mm_packs_epi32(Channel(lumaLow, uvLow, c.green), Channel(lumaHigh, uvHigh, c.green));
    const __m128i b = _mm_packs_epi32(Channel(lumaLow, uvLow, c.blue), Channel(lumaHigh, uvHigh, c.blue));

    const __m128i bgLow = _mm_unpacklo_epi16(b, g);
    const __m128i bgHigh = _mm_unpackhi_epi16(b, g);
    const __m128i raLow = _mm_unpacklo_epi16(r, c.alpha);
    const __m128i raHigh = _mm_unpackhi_epi16(r, c.alpha);
    const __m128i pixels03 =
        _mm_packus_epi16(_mm_unpacklo_epi32(bgLow, raLow), _mm_unpackhi_epi32(bgLow, raLow));
    const __m128i pixels47 =
        _mm_packus_epi16(_mm_unpacklo_epi32(bgHigh, raHigh), _mm_unpackhi_epi32(bgHigh, raHigh));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), pixels03);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), pixels47);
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
            const __m128i chroma = _mm_srli_epi16(raw, 8);
            ConvertStep(raw, chroma, chroma, destination + 4 * x, c);
        }
        ConvertMacropixels(source, destination, x / 2, widthPixels / 2, table, siting);
        return;
    }
    for (; x + kStepPixels + kLookAheadPixels <= widthPixels; x += kStepPixels) {
        const std::uint8_t* in = source + 2 * x;
        const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i ahead = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4));
        ConvertStep(raw, _mm_srli_epi16(raw, 8), _mm_srli_epi16(ahead, 8), destination + 4 * x, c);
    }
    if (x + kStepPixels <= widthPixels) {
        // The row's last eight pixels: the last macropixel is its own successor.
        const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 2 * x));
        const __m128i chroma = _mm_srli_epi16(raw, 8);
        ConvertStep(raw, chroma, _mm_shuffle_epi32(chroma, _MM_SHUFFLE(3, 3, 2, 1)), destination + 4 * x, c);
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
