/*
 * Checks the conversion of wide text into a byte string, which reports failure through its result.
 * The expected bytes depend on the platform, so the non-ASCII tests get them from one helper. Null
 * counts as empty text and succeeds.
 */
#include "log/WideToNarrow.h"

#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace {

TEST(WideToNarrow, NullAndEmptyGiveEmptyText)
{
    // Old content shows that the output is replaced, not appended to.
    std::string out = "old";
    EXPECT_TRUE(WideToNarrow(nullptr, out));
    EXPECT_EQ(out, "");
    out = "old";
    EXPECT_TRUE(WideToNarrow(L"", out));
    EXPECT_EQ(out, "");
}

TEST(WideToNarrow, AsciiPassesUnchanged)
{
    std::string out;
    EXPECT_TRUE(WideToNarrow(L"tamo.prx <profile/>", out));
    EXPECT_EQ(out, "tamo.prx <profile/>");
}

// Text in the code page of the build: the system's ANSI code page on
// Windows, UTF-8 natively.
std::string Expected(const char* ansi1252, const char* utf8)
{
#ifdef _WIN32
    if (GetACP() == 1252) {
        return ansi1252;
    }
    // For other code pages this returns a text that matches no conversion, so the test fails
    // visibly.
    if (GetACP() != CP_UTF8) {
        return "<code page not covered>";
    }
#else
    (void)ansi1252;
#endif
    return utf8;
}

TEST(WideToNarrow, NonAsciiTextInTheCodePage)
{
    std::string out;
    EXPECT_TRUE(WideToNarrow(L"caf\u00e9", out));
    EXPECT_EQ(out, Expected("caf\xe9", "caf\xc3\xa9"));
}

TEST(WideToNarrow, TextNeedingMoreThanTwoBytesPerCharacter)
{
    // Three UTF-8 bytes per character: more than the first guess of the size.
    const std::wstring euros(3000, static_cast<wchar_t>(0x20AC));
    std::string out;
    ASSERT_TRUE(WideToNarrow(euros.c_str(), out));
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        expected += Expected("\x80", "\xe2\x82\xac");
    }
    EXPECT_EQ(out, expected);
}

#ifndef _WIN32
TEST(WideToNarrow, TextWithoutAFormFails)
{
    // Half of a surrogate pair stands for no character and has no UTF-8 form.
    const wchar_t loneSurrogate[] = {L'a', static_cast<wchar_t>(0xD800), 0};
    std::string out;
    EXPECT_FALSE(WideToNarrow(loneSurrogate, out));
}
#endif

}  // namespace
