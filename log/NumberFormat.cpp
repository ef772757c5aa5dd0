/*
 * Writes integers as text from the last digit backwards, without checking the buffer's size.
 * Variable-width results begin inside the buffer, padded ones at its start.
 */
#include "log/NumberFormat.h"

char* FormatDigits(std::uint64_t value, char* end)
{
    char* p = end - 1;
    *p = '\0';
    // The test comes after the write, so 0 still gives one digit.
    do {
        *--p = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return p;
}

char* FormatDecimal(std::int64_t value, char* buffer, std::size_t length)
{
    // The magnitude is taken unsigned, so the most negative value has one.
    const std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    char* p = FormatDigits(magnitude, buffer + length - 1);
    // For -42 with length 32 the digits start at buffer + 28 and the sign goes to buffer + 27.
    if (value < 0) {
        *--p = '-';
    }
    return p;
}

char* FormatUnsigned(std::uint64_t value, char* buffer, std::size_t length)
{
    return FormatDigits(value, buffer + length - 1);
}

namespace {

char* FormatPadded(std::uint64_t value, char* buffer, std::size_t length, unsigned base)
{
    static const char kDigits[] = "0123456789ABCDEF";
    char* p = buffer + length - 1;
    *p = '\0';
    // Runs to the buffer's start whatever is left of value: 255 in base 16 with length 5 gives
    // 00FF.
    while (p != buffer) {
        *--p = kDigits[value % base];
        value /= base;
    }
    return buffer;
}

}  // namespace

char* FormatZeroPadded(std::uint64_t value, char* buffer, std::size_t length)
{
    return FormatPadded(value, buffer, length, 10);
}

char* FormatHexZeroPadded(std::uint64_t value, char* buffer, std::size_t length)
{
    return FormatPadded(value, buffer, length, 16);
}
