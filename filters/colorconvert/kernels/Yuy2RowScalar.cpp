/*
 * Converts a row one macropixel at a time in plain integers, both for whole rows and for what the
 * SIMD rows have left after their last full step.
 */
#include "filters/colorconvert/kernels/Yuy2Rows.h"

namespace colorconvert {

namespace {

std::uint8_t Clamp(int value)
{
    return static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// `luma` is the pixel's luma term plus the bias; u and v are twice the
// centred chroma.
void WritePixel(std::uint8_t* out, int luma, int u, int v, const YuvCoefficientTable& t)
{
    // Each term is floored before the sum, as in the SIMD rows; adding green's two products first
    // could change a byte. Negative sums stay negative through the shift and clamp to 0.
    out[0] = Clamp((luma + ChromaTerm(u, t.blueFromU)) >> kShift);
    out[1] = Clamp((luma + ChromaTerm(u, t.greenFromU) + ChromaTerm(v, t.greenFromV)) >> kShift);
    out[2] = Clamp((luma + ChromaTerm(v, t.redFromV)) >> kShift);
    out[3] = 0xFF;
}

}  // namespace

// `count` is the whole row's, not how many to convert, and both pointers are row starts: pixels 8
// to 19 are `first` 4, `count` 10.
void ConvertMacropixels(const std::uint8_t* row, std::uint8_t* destinationRow, int first, int count,
                        const YuvCoefficientTable& table, ChromaSiting siting)
{
    const int bias = LumaBias(table);
    for (int k = first; k < count; ++k) {
        const std::uint8_t* macro = row + 4 * k;
        // With `next` equal to `macro` the odd pixel's formula reduces to the even one's.
        const std::uint8_t* next = k + 1 < count && siting == ChromaSiting::Interpolated ? macro + 4 : macro;
        std::uint8_t* out = destinationRow + 8 * k;
        const int u = macro[1];
        const int v = macro[3];
        WritePixel(out, LumaTerm(macro[0], table) + bias, 2 * (u - kChromaCentre), 2 * (v - kChromaCentre),
                   table);
        // U of 100 then 103 gives -53, twice the centred mean of -26.5, so the half is kept.
        WritePixel(out + 4, LumaTerm(macro[2], table) + bias, u + next[1] - 2 * kChromaCentre,
                   v + next[3] - 2 * kChromaCentre, table);
    }
}

void ConvertRowScalar(const std::uint8_t* source, std::uint8_t* destination, int widthPixels,
                      const YuvCoefficientTable& table)
{
    ConvertMacropixels(source, destination, 0, widthPixels / 2, table);
}

void ConvertRowScalarRepeated(const std::uint8_t* source, std::uint8_t* destination, int widthPixels,
                              const YuvCoefficientTable& table)
{
    ConvertMacropixels(source, destination, 0, widthPixels / 2, table, ChromaSiting::Repeated);
}

}  // namespace colorconvert
