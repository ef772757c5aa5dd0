/*
 * Converts 16-bit and 32-bit numbers byte by byte, so neither the host's byte order nor alignment
 * matters.
 */
#pragma once
// Big-endian numbers of the remote framebuffer protocol.

#include <cstdint>

namespace morvu::rfbwire {

inline std::uint16_t ReadU16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

inline std::uint32_t ReadU32(const std::uint8_t* p)
{
    // Widened before shifting: as an int, a first byte of 0x80 or more would not fit after 24
    // bits.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

inline std::uint8_t* WriteU16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
    // Points past the bytes written, so writes can be chained.
    return p + 2;
}

inline std::uint8_t* WriteU32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
    return p + 4;
}

}  // namespace morvu::rfbwire
