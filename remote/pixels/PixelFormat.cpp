/*
 * Converts colours of 16-bit components to and from pixel words, and a format to and from its 16
 * wire bytes. Component and Expand do the scaling for true-colour formats; indexed formats read
 * their colours from a ColourMap and have no conversion back. The conversions take pixel words as
 * numbers and do not look at bigEndian.
 */
#include "remote/pixels/PixelFormat.h"

#include "remote/pixels/ColourMap.h"
#include "remote/stream/RfbWire.h"

namespace morvu {
namespace {

// Formats come from servers and recordings: a shift past the pixel word
// contributes nothing instead of shifting out of range.
constexpr unsigned kPixelWordBits = 32;

std::uint32_t Component(unsigned max, unsigned shift, int value)
{
    if (shift >= kPixelWordBits)
        return 0;
    // Clamped while still signed, as a negative value would turn huge in the unsigned type.
    const auto v = static_cast<std::uint64_t>(value < 0 ? 0 : value > 0xFFFF ? 0xFFFF : value);
    // Adding half the divisor rounds to nearest: with max 31, a value of 32768 gives 1048575 /
    // 65535 = 16.
    return static_cast<std::uint32_t>((max * v + 0x7FFF) / 0xFFFF) << shift;
}

int Expand(std::uint32_t pixel, unsigned max, unsigned shift)
{
    // A max of 0 would divide by zero below.
    if (max == 0 || shift >= kPixelWordBits)
        return 0;
    // max also serves as the bit mask of the component. With max 31, a field of 16 gives (15 + 16
    // * 65535) / 31 = 33825, which Component turns back into 16.
    return static_cast<int>((max / 2 + ((pixel >> shift) & max) * 0xFFFFull) / max);
}

}  // namespace

std::uint32_t PixelFormat::pixelFromRGB(int red, int green, int blue) const
{
    if (!trueColour)
        return 0;
    return Component(redMax, redShift, red) | Component(greenMax, greenShift, green) |
           Component(blueMax, blueShift, blue);
}

void PixelFormat::rgbFromPixel(std::uint32_t pixel, ColourMap* colourMap, Colour* out) const
{
    if (trueColour) {
        out->red = Expand(pixel, redMax, redShift);
        out->green = Expand(pixel, greenMax, greenShift);
        out->blue = Expand(pixel, blueMax, blueShift);
    } else if (colourMap) {
        colourMap->lookup(pixel, &out->red, &out->green, &out->blue);
    } else {
        *out = Colour{};
    }
}

// Needs 16 readable bytes and checks none of the values, so users of the format must cope with odd
// sizes, maxima and shifts.
PixelFormat PixelFormat::FromWire(const std::uint8_t* bytes)
{
    PixelFormat pf;
    pf.bitsPerPixel = bytes[0];
    pf.depth = bytes[1];
    pf.bigEndian = bytes[2];
    pf.trueColour = bytes[3];
    pf.redMax = rfbwire::ReadU16(bytes + 4);
    pf.greenMax = rfbwire::ReadU16(bytes + 6);
    pf.blueMax = rfbwire::ReadU16(bytes + 8);
    pf.redShift = bytes[10];
    pf.greenShift = bytes[11];
    pf.blueShift = bytes[12];
    // The padding is kept so that ToWire can write it back.
    pf.padding[0] = bytes[13];
    pf.padding[1] = bytes[14];
    pf.padding[2] = bytes[15];
    return pf;
}

std::uint8_t* PixelFormat::ToWire(std::uint8_t* out) const
{
    *out++ = bitsPerPixel;
    *out++ = depth;
    *out++ = bigEndian;
    *out++ = trueColour;
    out = rfbwire::WriteU16(out, redMax);
    out = rfbwire::WriteU16(out, greenMax);
    out = rfbwire::WriteU16(out, blueMax);
    *out++ = redShift;
    *out++ = greenShift;
    *out++ = blueShift;
    *out++ = padding[0];
    *out++ = padding[1];
    *out++ = padding[2];
    // Just past the 16 bytes written, ready for the next field of a message.
    return out;
}

PixelFormat PixelFormat::Rgb888()
{
    PixelFormat pf;
    pf.bitsPerPixel = 32;
    pf.depth = 24;
    pf.redMax = pf.greenMax = pf.blueMax = 255;
    pf.redShift = 16;
    pf.greenShift = 8;
    pf.blueShift = 0;
    return pf;
}

// Red takes bits 11 to 15, green 5 to 10 and blue 0 to 4, so full red is 31 << 11 = 0xF800.
PixelFormat PixelFormat::Rgb565()
{
    PixelFormat pf;
    pf.bitsPerPixel = 16;
    pf.depth = 16;
    pf.redMax = 31;
    pf.greenMax = 63;
    pf.blueMax = 31;
    pf.redShift = 11;
    pf.greenShift = 5;
    pf.blueShift = 0;
    return pf;
}

// The default member values of PixelFormat are this format, so changing them changes it too.
PixelFormat PixelFormat::TrueColour8()
{
    return PixelFormat{};
}

}  // namespace morvu
