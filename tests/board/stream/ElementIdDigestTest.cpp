#include <gtest/gtest.h>

#include "board/stream/ElementIdDigest.h"

namespace {

void WriteLineBody(TaggedStream& s)
{
    WriteTaggedUInt(s, 7);
    WriteTaggedString(s, std::string("line"));
}

}  // namespace

// Known answer: Adler-32 from 0 over 97 00, the body bytes, then the tick
// count 0x12345678 as 78 56 34 12 (worked out apart from the code).
TEST(ElementIdDigest, IsAdlerFromZeroOverTagBodyAndTick)
{
    EXPECT_EQ(ComputeElementId(WriteLineBody, 0x12345678u), 0x1D280374u);
}

TEST(ElementIdDigest, SameBodyAtAnotherMillisecondGetsAnotherId)
{
    EXPECT_EQ(ComputeElementId(WriteLineBody, 0x12345679u), 0x1D2C0375u);
}

// Another body at the same millisecond: the number 8 in place of 7, or the
// text "lane"; each a known answer worked out the same way.
TEST(ElementIdDigest, AnotherBodyAtTheSameMillisecondGetsAnotherId)
{
    const auto otherNumber = [](TaggedStream& s) {
        WriteTaggedUInt(s, 8);
        WriteTaggedString(s, std::string("line"));
    };
    const auto otherText = [](TaggedStream& s) {
        WriteTaggedUInt(s, 7);
        WriteTaggedString(s, std::string("lane"));
    };
    EXPECT_EQ(ComputeElementId(otherNumber, 0x12345678u), 0x1D3A0375u);
    EXPECT_EQ(ComputeElementId(otherText, 0x12345678u), 0x1CF0036Cu);
}
