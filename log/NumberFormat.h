#pragma once

#include <cstddef>
#include <cstdint>

// Number formatters for log text. Each writes into the caller's buffer and
// returns a pointer to the first character of the zero-terminated text; the
// caller sizes the buffer (32 bytes hold any of these).

// Decimal digits of the value written backwards before end - 1, where the
// terminating zero goes; at least one digit.
char* FormatDigits(std::uint64_t value, char* end);

// Decimal text whose terminating zero is at buffer + length - 2; "-" before a
// negative value (the most negative value prints correctly).
char* FormatDecimal(std::int64_t value, char* buffer, std::size_t length);
char* FormatUnsigned(std::uint64_t value, char* buffer, std::size_t length);

// A fixed field of length - 1 digits, padded on the left with "0", then the
// terminating zero; returns buffer. A value with more digits than the field
// keeps its lowest ones.
char* FormatZeroPadded(std::uint64_t value, char* buffer, std::size_t length);
char* FormatHexZeroPadded(std::uint64_t value, char* buffer, std::size_t length);
