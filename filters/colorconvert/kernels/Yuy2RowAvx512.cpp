// Compiled with AVX-512BW and VBMI enabled; the kernels choose these rows
// only after asking the processor and the system. The arithmetic is the AVX2
// rows' on twice the pixels; two-source permutes put each pixel's chroma
// beside its luma and each pixel's bytes in order, in one step each.
#include <immintrin.h>

#include "filters/colorconvert/kernels/Yuy2Rows.h"

namespace colorconvert {

namespace {

constexpr int kStepPixels = 32;
// A step reads 64 bytes and, for its last pixel's chroma, 4 more.
constexpr int kLookAheadPixels = 2;

struct Constants {
    __m512i chromaMask;  // each word's high byte
    __m512i sign;        // makes a word's chroma x 256 twice the centred chroma x 128
    __m512i lumaGain;
    __m512i lumaBias;
    __m512i red;
    __m512i greenU;
    __m512i greenV;
    __m512i blue;
    __m512i alpha;
    __m512i uOrder;  // word picks of U for each pixel from the macropixels and the odd pixels
    __m512i vOrder;
    __m512i firstOut;  // byte picks of pixels 0..15 from B R and G A bytes
    __m512i secondOut;
};

struct Orders {
    alignas(64) short u[32];
    alignas(64) short v[32];
    alignas(64) char out[2][64];
};

constexpr Orders MakeOrders()
{
    Orders o{};
    // Word 2k of the macropixels holds U of macropixel k, word 2k + 1 its V;
    // indexes from 32 on pick from the odd pixels' chroma.
    for (int k = 0; k < 16; ++k) {
        o.u[2 * k] = static_cast<short>(2 * k);
        o.u[2 * k + 1] = static_cast<short>(32 + 2 * k);
        o.v[2 * k] = static_cast<short>(2 * k + 1);
        o.v[2 * k + 1] = static_cast<short>(32 + 2 * k + 1);
    }
    // Pixel p of a step lies in 128-bit lane p / 8 at i = p % 8: its B at
    // byte 16 lane + i of the B R bytes, R 8 further, G and A the same in
    // the G A bytes (indexes from 64 on).
    for (int half = 0; half < 2; ++half) {
        for (int q = 0; q < 16; ++q) {
            const int p = 16 * half + q;
            const int at = 16 * (p / 8) + p % 8;
            o.out[half][4 * q] = static_cast<char>(at);
            o.out[half][4 * q + 1] = static_cast<char>(64 + at);
            o.out[half][4 * q + 2] = static_cast<char>(at + 8);
            o.out[half][4 * q + 3] = static_cast<char>(64 + at + 8);
        }
    }
    return o;
}

constexpr Orders kOrders = MakeOrders();

Constants MakeConstants(const YuvCoefficientTable& t)
{
    Constants c;
    c.chromaMask = _mm512_set1_epi16(static_cast<short>(0xFF00));
    c.sign = _mm512_set1_epi16(static_cast<short>(0x8000));
    c.lumaGain = _mm512_set1_epi16(t.lumaGain);
    c.lumaBias = _mm512_set1_epi16(static_cast<short>(LumaBias(t)));
    c.red = _mm512_set1_epi16(t.redFromV);
    c.greenU = _mm512_set1_epi16(t.greenFromU);
    c.greenV = _mm512_set1_epi16(t.greenFromV);
    c.blue = _mm512_set1_epi16(t.blueFromU);
    c.alpha = _mm512_set1_epi16(0xFF);
    c.uOrder = _mm512_loadu_si512(kOrders.u);
    c.vOrder = _mm512_loadu_si512(kOrders.v);
    c.firstOut = _mm512_loadu_si512(kOrders.out[0]);
    c.secondOut = _mm512_loadu_si512(kOrders.out[1]);
    return c;
}

// Thirty-two pixels from the 64 source bytes `raw`; `chroma` holds the words
// U V of its macropixels x 256, `oddChroma` those of the odd pixels.
COLORCONVERT_INLINE void ConvertStep(__m512i raw, __m512i chroma, __m512i oddChroma, std::uint8_t* out,
                                     const Constants& c)
{
    const __m512i luma =
        _mm512_add_epi16(_mm512_mulhi_epu16(_mm512_slli_epi16(raw, 8), c.lumaGain), c.lumaBias);
    const __m512i u = _mm512_xor_si512(_mm512_permutex2var_epi16(chroma, c.uOrder, oddChroma), c.sign);
    const __m512i v = _mm512_xor_si512(_mm512_permutex2var_epi16(chroma, c.vOrder, oddChroma), c.sign);

    const __m512i b = _mm512_srai_epi16(_mm512_add_epi16(luma, _mm512_mulhi_epi16(u, c.blue)), kShift);
    const __m512i g =
        _mm512_srai_epi16(_mm512_add_epi16(_mm512_add_epi16(luma, _mm512_mulhi_epi16(u, c.greenU)),
                                           _mm512_mulhi_epi16(v, c.greenV)),
                          kShift);
    const __m512i r = _mm512_srai_epi16(_mm512_add_epi16(luma, _mm512_mulhi_epi16(v, c.red)), kShift);

    const __m512i br = _mm512_packus_epi16(b, r);
    const __m512i ga = _mm512_packus_epi16(g, c.alpha);
    _mm512_storeu_si512(out, _mm512_permutex2var_epi8(br, c.firstOut, ga));
    _mm512_storeu_si512(out + 64, _mm512_permutex2var_epi8(br, c.secondOut, ga));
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
        const __m512i raw = _mm512_loadu_si512(in);
        const __m512i chroma = _mm512_and_si512(raw, c.chromaMask);
        if constexpr (kSiting == ChromaSiting::Interpolated) {
            const __m512i ahead = _mm512_and_si512(_mm512_loadu_si512(in + 4), c.chromaMask);
            ConvertStep(raw, chroma, _mm512_avg_epu16(chroma, ahead), destination + 4 * x, c);
        } else {
            ConvertStep(raw, chroma, chroma, destination + 4 * x, c);
        }
    }
    // Fewer than a step and its look-ahead left: the AVX2 rows finish, from
    // a multiple of their step.
    ConvertRowAvx2From(source, destination, x, widthPixels, table, kSiting);
}

}  // namespace

void ConvertRowAvx512(const std::uint8_t* source, std::uint8_t* destination, int widthPixels,
                      const YuvCoefficientTable& table)
{
    ConvertRow<ChromaSiting::Interpolated>(source, destination, widthPixels, table);
}

void ConvertRowAvx512Repeated(const std::uint8_t* source, std::uint8_t* destination, int widthPixels,
                              const YuvCoefficientTable& table)
{
    ConvertRow<ChromaSiting::Repeated>(source, destination, widthPixels, table);
}

}  // namespace colorconvert
