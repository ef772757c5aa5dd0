#include "filters/colorconvert/kernels/Yuy2Rows.h"

namespace colorconvert {

namespace {

// Saturated to 16 bits and then to a byte, as the SIMD packs do.
std::uint8_t Saturate(std::int32_t value)
{
    return static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// u and v are twice the centred chroma.
void WritePixel(std::uint8_t* out, int y, int u, int v, const YuvCoefficientTable& t)
{
    const std::int32_t luma = t.lumaGain * y + kRounding;
    out[0] = Saturate((luma + t.blueFromU * u) >> kShift);
    out[1] = Saturate((luma + t.greenFromU * u + t.greenFromV * v) >> kShift);
    out[2] = Saturate((luma + t.redFromV * v) >> kShift);
    out[3] = 0xFF;
}

}  // namespace

void ConvertMacropixels(const std::uint8_t* row, std::uint8_t* destinationRow, int first, int count,
                        const YuvCoefficientTable& table, ChromaSiting siting)
{
    for (int k = first; k < count; ++k) {
        const std::uint8_t* macro = row + 4 * k;
        const std::uint8_t* next = k + 1 < count && siting == ChromaSiting::Interpolated ? macro + 4 : macro;
        std::uint8_t* out = destinationRow + 8 * k;
        const int u = macro[1];
        const int v = macro[3];
        WritePixel(out, macro[0] - kLumaOffset, 2 * (u - kChromaCentre), 2 * (v - kChromaCentre), table);
        WritePixel(out + 4, macro[2] - kLumaOffset, u + next[1] - 2 * kChromaCentre,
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
