#include "remote/encode/PixelTranslator.h"

namespace morvu {

namespace {

// The component scaled from 0-255 to 0-max, rounded to nearest.
std::uint32_t Scale(int value, int max)
{
    return static_cast<std::uint32_t>((value * max + 127) / 255);
}

}  // namespace

PixelTranslator::PixelTranslator(const PixelFormat& format)
    : m_bytesPerPixel(format.bitsPerPixel / 8),
      m_compressedBytes(m_bytesPerPixel),
      m_compressedOffset(0),
      m_bigEndian(format.bigEndian != 0)
{
    for (int v = 0; v < 256; ++v) {
        m_red[v] = Scale(v, format.redMax) << format.redShift;
        m_green[v] = Scale(v, format.greenMax) << format.greenShift;
        m_blue[v] = Scale(v, format.blueMax) << format.blueShift;
    }
    // ZRLE sends three bytes of a 32-bit pixel when every colour bit lies in
    // its low three or its high three bytes.
    if (format.bitsPerPixel == 32 && format.depth <= 24) {
        const std::uint32_t used = m_red[255] | m_green[255] | m_blue[255];
        const bool fitsLow = (used & 0xFF000000u) == 0;
        const bool fitsHigh = (used & 0x000000FFu) == 0;
        if (fitsLow || fitsHigh) {
            m_compressedBytes = 3;
            // Wire byte order: little-endian puts the low byte first.
            m_compressedOffset = (fitsLow != m_bigEndian) ? 0 : 1;
        }
    }
}

std::uint8_t* PixelTranslator::WritePixel(std::uint32_t pixel, std::uint8_t* out) const
{
    for (int i = 0; i < m_bytesPerPixel; ++i) {
        const int shift = m_bigEndian ? 8 * (m_bytesPerPixel - 1 - i) : 8 * i;
        out[i] = static_cast<std::uint8_t>(pixel >> shift);
    }
    return out + m_bytesPerPixel;
}

std::uint8_t* PixelTranslator::WriteCompressedPixel(std::uint32_t pixel, std::uint8_t* out) const
{
    if (m_compressedBytes == m_bytesPerPixel)
        return WritePixel(pixel, out);
    std::uint8_t whole[4];
    WritePixel(pixel, whole);
    for (int i = 0; i < m_compressedBytes; ++i)
        out[i] = whole[m_compressedOffset + i];
    return out + m_compressedBytes;
}

}  // namespace morvu
