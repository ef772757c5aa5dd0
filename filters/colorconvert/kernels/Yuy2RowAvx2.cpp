// Compiled with AVX2 enabled; the kernels choose these rows only after asking
// the processor and the system. Includes nothing with inline code of its own,
// so no AVX2 instruction leaks into code shared with other files.
//
// The arithmetic is the SSE2 rows', but each 128-bit lane keeps its eight
// pixels in the order 0 2 4 6 1 3 5 7: one byte shuffle then gives the four
// macropixels' chroma beside the means of neighbouring pairs, and one more
// puts each pixel's bytes back in order. Fewer steps per pixel than the
// interleaving with shifts and blends.
#include <immintrin.h>

#include "filters/colorconvert/kernels/Yuy2Rows.h"

namespace colorconvert {

namespace {

constexpr int kStepPixels = 16;
// A step reads 32 bytes and, for its last pixel's chroma, 4 more.
constexpr int kLookAheadPixels = 2;

// A byte shuffle's index that gives zero.
constexpr char kZero = static_cast<char>(0x80);

struct Constants {
    __m256i sign;  // makes a word's chroma x 256 twice the centred chroma x 128
    __m256i lumaGain;
    __m256i lumaBias;
    __m256i red;
    __m256i greenU;
    __m256i greenV;
    __m256i blue;
    __m256i alpha;
    // Byte shuffles within each lane of 16 source bytes (macropixels
    // Y0 U Y1 V): each to the top of a word, the low byte zero.
    __m256i lumaPick;    // the even pixels' luma, then the odd pixels'
    __m256i chromaPick;  // U of the four macropixels, then V
    __m256i repeatU;     // U of the four macropixels, twice
    __m256i repeatV;
    // Bytes of two channels packed in the lanes' pixel order to pixel order,
    // the first channel's byte first.
    __m256i pixelOrder;
};

Constants MakeConstants(const YuvCoefficientTable& t)
{
    Constants c;
    c.sign = _mm256_set1_epi16(static_cast<short>(0x8000));
    c.lumaGain = _mm256_set1_epi16(t.lumaGain);
    c.lumaBias = _mm256_set1_epi16(static_cast<short>(LumaBias(t)));
    c.red = _mm256_set1_epi16(t.redFromV);
    c.greenU = _mm256_set1_epi16(t.greenFromU);
    c.greenV = _mm256_set1_epi16(t.greenFromV);
    c.blue = _mm256_set1_epi16(t.blueFromU);
    c.alpha = _mm256_set1_epi16(0xFF);
    c.lumaPick = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(kZero, 0, kZero, 4, kZero, 8, kZero, 12, kZero, 2, kZero, 6, kZero, 10, kZero, 14));
    c.chromaPick = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(kZero, 1, kZero, 5, kZero, 9, kZero, 13, kZero, 3, kZero, 7, kZero, 11, kZero, 15));
    c.repeatU = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(kZero, 1, kZero, 5, kZero, 9, kZero, 13, kZero, 1, kZero, 5, kZero, 9, kZero, 13));
    c.repeatV = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(kZero, 3, kZero, 7, kZero, 11, kZero, 15, kZero, 3, kZero, 7, kZero, 11, kZero, 15));
    c.pixelOrder =
        _mm256_broadcastsi128_si256(_mm_setr_epi8(0, 8, 4, 12, 1, 9, 5, 13, 2, 10, 6, 14, 3, 11, 7, 15));
    return c;
}

// Sixteen pixels from the 32 source bytes `raw`, in the lanes' pixel order:
// `u` and `v` hold each pixel's twice centred chroma x 128.
COLORCONVERT_INLINE void ConvertStep(__m256i raw, __m256i u, __m256i v, std::uint8_t* out, const Constants& c)
{
    const __m256i luma =
        _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_shuffle_epi8(raw, c.lumaPick), c.lumaGain), c.lumaBias);
    const __m256i b = _mm256_srai_epi16(_mm256_add_epi16(luma, _mm256_mulhi_epi16(u, c.blue)), kShift);
    const __m256i g =
        _mm256_srai_epi16(_mm256_add_epi16(_mm256_add_epi16(luma, _mm256_mulhi_epi16(u, c.greenU)),
                                           _mm256_mulhi_epi16(v, c.greenV)),
                          kShift);
    const __m256i r = _mm256_srai_epi16(_mm256_add_epi16(luma, _mm256_mulhi_epi16(v, c.red)), kShift);

    // B G pairs and R A pairs of pixels 0..7 of each lane, then their
    // pixels: `first` holds pixels 0..3 and 8..11, `second` 4..7 and 12..15.
    const __m256i bg = _mm256_shuffle_epi8(_mm256_packus_epi16(b, g), c.pixelOrder);
    const __m256i ra = _mm256_shuffle_epi8(_mm256_packus_epi16(r, c.alpha), c.pixelOrder);
    const __m256i first = _mm256_unpacklo_epi16(bg, ra);
    const __m256i second = _mm256_unpackhi_epi16(bg, ra);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(first, second, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_permute2x128_si256(first, second, 0x31));
}

// `next` holds in each macropixel's place the next macropixel. The odd
// pixels' chroma is the mean of the two, rounded up, which is exact as both
// are even; the sign flips after the mean, which needs both unsigned.
COLORCONVERT_INLINE void ConvertInterpolated(__m256i raw, __m256i next, std::uint8_t* out, const Constants& c)
{
    const __m256i chroma = _mm256_shuffle_epi8(raw, c.chromaPick);
    const __m256i mean = _mm256_avg_epu16(chroma, _mm256_shuffle_epi8(next, c.chromaPick));
    ConvertStep(raw, _mm256_xor_si256(_mm256_unpacklo_epi64(chroma, mean), c.sign),
                _mm256_xor_si256(_mm256_unpackhi_epi64(chroma, mean), c.sign), out, c);
}

// The sign flip of each word's high byte leaves the luma bytes alone.
COLORCONVERT_INLINE void ConvertRepeated(__m256i raw, std::uint8_t* out, const Constants& c)
{
    const __m256i flipped = _mm256_xor_si256(raw, c.sign);
    ConvertStep(raw, _mm256_shuffle_epi8(flipped, c.repeatU), _mm256_shuffle_epi8(flipped, c.repeatV), out,
                c);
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
        if constexpr (kSiting == ChromaSiting::Interpolated)
            ConvertInterpolated(raw, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 4)),
                                destination + 4 * x, c);
        else
            ConvertRepeated(raw, destination + 4 * x, c);
    }
    if constexpr (kSiting == ChromaSiting::Interpolated) {
        if (x + kStepPixels <= widthPixels) {
            // Sixteen pixels left: each macropixel's successor is the next
            // one in the same load, the last one its own.
            const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + 2 * x));
            ConvertInterpolated(raw,
                                _mm256_permutevar8x32_epi32(raw, _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 7)),
                                destination + 4 * x, c);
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
