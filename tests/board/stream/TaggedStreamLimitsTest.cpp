// String limits and forged lengths: the reader trusts no stored length.
#include <gtest/gtest.h>

#include <sstream>

#include "StreamTestSupport.h"
#include "board/stream/ApErrorCodes.h"

using namespace streamtest;

namespace {

// Builds the six bytes in front of a string's text: a two-byte tag, low byte first, then the
// length in the same order. A length of 1000 is 0x3E8 and becomes E8 03 00 00. The tag's high byte
// is fixed at zero, so tags up to 255 fit.
std::string LengthField(int tag, uint32_t length)
{
    return Bytes({tag, 0, static_cast<int>(length & 0xFF), static_cast<int>((length >> 8) & 0xFF),
                  static_cast<int>((length >> 16) & 0xFF), static_cast<int>(length >> 24)});
}

}  // namespace

TEST(TaggedStreamLimits, NarrowStringOfExactlyTheLimitPassesOneMoreIsRefused)
{
    const std::string longest(kMaxStringLength, 'q');
    std::string bytes = Written([&](TaggedStream& s) { WriteTaggedString(s, longest); });
    // Two tag bytes and four length bytes stand before the text. The ASSERT stops here when the
    // size is off, so the read below starts from known input.
    ASSERT_EQ(bytes.size(), 6 + longest.size());
    std::istringstream in(bytes);
    TaggedStream reader = TaggedStream::Reader(in);
    std::string back;
    ReadTaggedString(reader, back);
    // EXPECT_TRUE on the comparison keeps a failure from printing the whole string, which
    // EXPECT_EQ would do.
    EXPECT_TRUE(back == longest);

    std::ostringstream out;
    TaggedStream writer = TaggedStream::Writer(out);
    const CApException e =
        ThrownBy([&] { WriteTaggedString(writer, std::string(kMaxStringLength + 1, 'q')); });
    EXPECT_EQ(e.code, kErrStringTooLarge);
    EXPECT_EQ(e.message, "String size is larger than system capacity");
    EXPECT_EQ(out.str(), "") << "nothing is written for a refused string";
}

TEST(TaggedStreamLimits, WideStringOfExactlyTheLimitPassesOneMoreIsRefused)
{
    const std::wstring longest(kMaxStringLength, L'w');
    std::string bytes = Written([&](TaggedStream& s) { WriteTaggedWString(s, longest); });
    // The stored length counts 16-bit units, so the text takes two bytes for each of these
    // characters whatever the size of wchar_t.
    ASSERT_EQ(bytes.size(), 6 + 2 * longest.size());
    std::istringstream in(bytes);
    TaggedStream reader = TaggedStream::Reader(in);
    std::wstring back;
    ReadTaggedWString(reader, back);
    EXPECT_TRUE(back == longest);

    std::ostringstream out;
    TaggedStream writer = TaggedStream::Writer(out);
    EXPECT_EQ(ThrownBy([&] { WriteTaggedWString(writer, std::wstring(kMaxStringLength + 1, L'w')); }).code,
              kErrStringTooLarge);
    EXPECT_EQ(out.str(), "");
}

TEST(TaggedStreamLimits, StoredLengthsAreCheckedBeforeAnythingIsTaken)
{
    // Lengths over the limit must give kErrStringTooLarge even when the data is short as well, as
    // with 0xFFFFFFFF over no bytes at all. Lengths within the limit that the data can't fill give
    // kErrStringLengthMismatch, and so does a length field that is itself cut off.
    struct Case {
        const char* name;
        std::string bytes;
        bool wide;
        int32_t code;
        const char* message;
    } cases[] = {
        {"narrow, one over the limit", LengthField(16, kMaxStringLength + 1) + "abc", false,
         kErrStringTooLarge, "String size is larger than system capacity"},
        {"narrow, length 0xFFFFFFFF", LengthField(16, 0xFFFFFFFFu), false, kErrStringTooLarge,
         "String size is larger than system capacity"},
        {"wide, one over the limit", LengthField(17, kMaxStringLength + 1), true, kErrStringTooLarge,
         "String size is larger than system capacity"},
        {"narrow, longer than the bytes left", LengthField(16, 1000) + "abc", false, kErrStringLengthMismatch,
         "String size is matched as serialized"},
        {"narrow, at the limit over ten bytes", LengthField(16, kMaxStringLength) + "0123456789", false,
         kErrStringLengthMismatch, "String size is matched as serialized"},
        {"wide, at the limit over three units",
         LengthField(17, kMaxStringLength) + Bytes({'a', 0, 'b', 0, 'c', 0}), true, kErrStringLengthMismatch,
         "String size is matched as serialized"},
        {"wide, ends inside a unit", LengthField(17, 2) + Bytes({'a', 0, 'b'}), true,
         kErrStringLengthMismatch, "String size is matched as serialized"},
        {"length field cut short", Bytes({16, 0, 5, 0}), false, kErrStringLengthMismatch,
         "String size is matched as serialized"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.bytes);
        TaggedStream reader = TaggedStream::Reader(in);
        // Both targets exist in each round and the unused one stays empty, so the size and
        // capacity checks below hold for either kind of string.
        std::string narrow;
        std::wstring wide;
        const CApException e = ThrownBy([&] {
            if (c.wide) {
                ReadTaggedWString(reader, wide);
            } else {
                ReadTaggedString(reader, narrow);
            }
        });
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.message, c.message);
        // The target holds what arrived and never grew to the forged length.
        EXPECT_LE(narrow.size(), c.bytes.size());
        // Capacity is checked besides size because memory reserved for the stored length would not
        // show in size(). Below 1 MiB means the reader took memory for what arrived.
        EXPECT_LT(narrow.capacity(), 1u << 20);
        EXPECT_LT(wide.capacity(), 1u << 20);
    }
}

TEST(TaggedStreamLimits, ShortStringKeepsTheBytesThatArrived)
{
    // Ten bytes are promised and three arrive. The old value must be gone although the read
    // throws, so a caller that catches the exception finds "abc" and not "previous".
    std::istringstream in(LengthField(16, 10) + "abc");
    TaggedStream reader = TaggedStream::Reader(in);
    std::string value = "previous";
    EXPECT_EQ(ThrownBy([&] { ReadTaggedString(reader, value); }).code, kErrStringLengthMismatch);
    EXPECT_EQ(value, "abc");
}
