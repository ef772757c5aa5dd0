#pragma once
// Turns the server's 0x00RRGGBB pixels into a client's true-colour pixel
// format, and lays those pixels out on the wire: whole (raw encoding) or as
// ZRLE's compressed pixels, which drop the unused byte of a 32-bit pixel
// whose colour fits in three bytes.

#include <cstdint>

#include "remote/pixels/PixelFormat.h"

namespace morvu {

class PixelTranslator {
public:
    // The format must be true colour with 8, 16 or 32 bits per pixel (the
    // message reader refuses anything else).
    explicit PixelTranslator(const PixelFormat& format);

    std::uint32_t Translate(std::uint32_t rgb) const
    {
        return m_red[(rgb >> 16) & 0xFF] | m_green[(rgb >> 8) & 0xFF] | m_blue[rgb & 0xFF];
    }

    int BytesPerPixel() const { return m_bytesPerPixel; }
    int CompressedBytesPerPixel() const { return m_compressedBytes; }

    // Writes the translated pixel in the format's byte order; returns the
    // byte after it.
    std::uint8_t* WritePixel(std::uint32_t pixel, std::uint8_t* out) const;
    std::uint8_t* WriteCompressedPixel(std::uint32_t pixel, std::uint8_t* out) const;

private:
    std::uint32_t m_red[256];
    std::uint32_t m_green[256];
    std::uint32_t m_blue[256];
    int m_bytesPerPixel;
    int m_compressedBytes;
    int m_compressedOffset;  // first byte of the wire pixel that a compressed pixel keeps
    bool m_bigEndian;
};

}  // namespace morvu
