/*
 * Checks the functions that turn numbers into text in a buffer of the caller and return a pointer
 * to the first character. The plain decimal forms write towards the end of the buffer, so where
 * the text starts depends on its length and only the returned pointer finds it. The padded forms
 * fill a field of fixed width from the start of the buffer.
 */
#include "log/NumberFormat.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

TEST(NumberFormat, DecimalTextEndsTwoBytesBeforeTheBufferEnd)
{
    struct Case {
        long long value;
        const char* text;
    };
    const Case cases[] = {
        {0, "0"},
        {7, "7"},
        {-1, "-1"},
        {INT_MIN, "-2147483648"},
        {INT_MAX, "2147483647"},
        {LLONG_MIN, "-9223372036854775808"},
        {LLONG_MAX, "9223372036854775807"},
    };
    for (const Case& c : cases) {
        char buffer[32];
        std::memset(buffer, 'z', sizeof buffer);
        const char* text = FormatDecimal(c.value, buffer, sizeof buffer);
        EXPECT_STREQ(text, c.text);
        // The terminating zero sits at index 30 of 32, so "-1" takes up indexes 28 and 29.
        EXPECT_EQ(text + std::strlen(text), buffer + sizeof buffer - 2);
        EXPECT_EQ(buffer[sizeof buffer - 1], 'z');  // the last byte is not touched
    }
}

TEST(NumberFormat, UnsignedAndDigits)
{
    char buffer[32];
    EXPECT_STREQ(FormatUnsigned(0, buffer, sizeof buffer), "0");
    EXPECT_STREQ(FormatUnsigned(4294967295u, buffer, sizeof buffer), "4294967295");
    EXPECT_STREQ(FormatUnsigned(ULLONG_MAX, buffer, sizeof buffer), "18446744073709551615");
    // The pointer marks the end: three digits and the zero fill the four bytes before it.
    char* text = FormatDigits(305, buffer + 4);
    EXPECT_EQ(text, buffer);
    EXPECT_STREQ(text, "305");
}

TEST(NumberFormat, ZeroPaddedFields)
{
    struct Case {
        unsigned long long value;
        std::size_t length;
        bool hex;
        const char* text;
    };
    // The length includes the terminating zero, so 3 leaves two digits and 12345 is cut to its
    // last two, "45".
    const Case cases[] = {
        {7, 3, false, "07"},           {0, 4, false, "000"},    {2009, 5, false, "2009"},
        {12345, 3, false, "45"},       {0x1F, 5, true, "001F"}, {0x12345, 5, true, "2345"},
        {0xABCDEF, 7, true, "ABCDEF"}, {0, 5, true, "0000"},    {5, 1, false, ""},
    };
    for (const Case& c : cases) {
        char buffer[16];
        char* text = c.hex ? FormatHexZeroPadded(c.value, buffer, c.length)
                           : FormatZeroPadded(c.value, buffer, c.length);
        EXPECT_EQ(text, buffer);
        EXPECT_EQ(std::string(text), c.text) << c.value << " in " << c.length;
    }
}

}  // namespace
