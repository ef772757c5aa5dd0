#pragma once
// Board events' fields as the event stream writes them, for the tests to build
// the bytes they expect: a 16-bit tag, then the value, both little-endian.
#include <cstdint>
#include <vector>

namespace eventtest {

using Bytes = std::vector<std::uint8_t>;

inline void Tag(Bytes& b, std::uint16_t tag)
{
    b.push_back(static_cast<std::uint8_t>(tag));
    b.push_back(static_cast<std::uint8_t>(tag >> 8));
}

inline void Char(Bytes& b, std::uint8_t v)
{
    Tag(b, 1);
    b.push_back(v);
}

inline void U32(Bytes& b, std::uint16_t tag, std::uint32_t v)
{
    Tag(b, tag);
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace eventtest
