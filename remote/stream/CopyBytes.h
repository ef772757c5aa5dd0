#pragma once
// Copies of the size of most reads of the server's stream (a byte, a pixel,
// a message or rectangle header): at most two fixed-size moves that may
// overlap, not a loop that runs a varying number of times nor a call into
// the C runtime that costs more than the copy. Larger copies go to memcpy.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace morvu {

inline void CopyBytes(void* to, const void* from, std::size_t n)
{
    auto* d = static_cast<std::uint8_t*>(to);
    const auto* s = static_cast<const std::uint8_t*>(from);
    // n from sizeof(Word) to twice that: its first and its last Word.
    const auto ends = [&](auto word) __attribute__((always_inline))
    {
        decltype(word) first;
        decltype(word) last;
        std::memcpy(&first, s, sizeof first);
        std::memcpy(&last, s + n - sizeof last, sizeof last);
        std::memcpy(d, &first, sizeof first);
        std::memcpy(d + n - sizeof last, &last, sizeof last);
    };
    if (n > 16)
        std::memcpy(d, s, n);
    else if (n >= 8)
        ends(std::uint64_t{});
    else if (n >= 4)
        ends(std::uint32_t{});
    else if (n >= 2)
        ends(std::uint16_t{});
    else if (n == 1)
        *d = *s;
}

}  // namespace morvu
