#pragma once
// The text of a profile file: the UTF-16 little-endian byte-order mark
// FF FE, then the profile's UTF-16 code units. Platform-neutral, so the
// rules are tested and fuzzed natively.
#include <cstddef>
#include <cstdint>
#include <string>

namespace morvu {

// Profile files are a few KB; anything near this is not a profile.
constexpr std::size_t kMaxProfileBytes = 1u << 20;

// The text after the mark. A trailing odd byte is dropped. Throws
// FailedToLoadProfileException "Invalid profile format" without the mark
// (a file shorter than two bytes included) or past kMaxProfileBytes.
std::u16string DecodeProfileText(const std::uint8_t* bytes, std::size_t sizeBytes);

}  // namespace morvu
