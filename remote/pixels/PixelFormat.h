#pragma once
// The pixel format of the remote framebuffer protocol: 16 bytes, laid out as
// on the wire except that the three maxima are in host order in memory.

#include <cstdint>

namespace morvu {

class ColourMap;

// A colour outside the pixel buffer: three 16-bit components.
struct Colour {
    int red = 0;
    int green = 0;
    int blue = 0;

    bool operator==(const Colour&) const = default;
};

struct PixelFormat {
    std::uint8_t bitsPerPixel = 8;
    std::uint8_t depth = 8;
    std::uint8_t bigEndian = 0;
    std::uint8_t trueColour = 1;
    std::uint16_t redMax = 7;
    std::uint16_t greenMax = 7;
    std::uint16_t blueMax = 3;
    std::uint8_t redShift = 0;
    std::uint8_t greenShift = 3;
    std::uint8_t blueShift = 6;
    std::uint8_t padding[3] = {0, 0, 0};

    // Components are 16-bit. A colour-map format gives 0.
    std::uint32_t pixelFromRGB(int red, int green, int blue) const;
    // A colour-map format looks the pixel up in colourMap (black without one).
    void rgbFromPixel(std::uint32_t pixel, ColourMap* colourMap, Colour* out) const;

    // The format as the protocol sends it: 16 bytes, maxima big-endian.
    static constexpr unsigned kWireBytes = 16;
    static PixelFormat FromWire(const std::uint8_t* bytes);
    // Writes the 16 bytes and answers the byte after them.
    std::uint8_t* ToWire(std::uint8_t* out) const;

    // The formats the client asks the server for.
    static PixelFormat Rgb565();
    static PixelFormat TrueColour8();
    // 32 bits a pixel, 8 of each colour in the low three bytes: the screen
    // server's own format.
    static PixelFormat Rgb888();
};

static_assert(sizeof(PixelFormat) == 16, "the pixel format is stored as its 16 bytes");

}  // namespace morvu
