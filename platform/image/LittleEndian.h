#pragma once
// Little-endian fields of the picture formats' headers and records. The
// caller has checked that the bytes lie inside what it was given.
#include <cstdint>

namespace tamo::image {

inline uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline uint32_t Le32(const uint8_t* p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace tamo::image
