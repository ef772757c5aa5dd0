// The bytes of a profile file: the byte-order mark, odd lengths, size limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recorder/EncException.h"
#include "recorder/profile/ProfileText.h"

namespace morvu {
namespace {

// Takes int so that characters and values above 0x7F can stand in one list without narrowing
// errors; each is cut to its low 8 bits.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<std::uint8_t> bytes;
    for (int v : values)
        bytes.push_back(static_cast<std::uint8_t>(v));
    return bytes;
}

TEST(ProfileText, RefusesFilesWithoutTheMark)
{
    // The data pointer of the empty vector may be null, so the decoder must look at the size
    // before it reads the mark.
    const std::vector<std::uint8_t> cases[] = {
        {},                              // empty file
        Bytes({0xFF}),                   // one byte
        Bytes({'<', 'p', 'r', 'o'}),     // ANSI or UTF-8 text
        Bytes({0xEF, 0xBB, 0xBF, '<'}),  // UTF-8 with its mark
        Bytes({0xFE, 0xFF, 0, '<'}),     // UTF-16 big-endian
    };
    for (const auto& bytes : cases) {
        try {
            DecodeProfileText(bytes.data(), bytes.size());
            ADD_FAILURE() << "accepted " << bytes.size() << " bytes";
        } catch (const FailedToLoadProfileException& e) {
            EXPECT_EQ(e.code, 11105);
            EXPECT_EQ(e.text, "Invalid profile format");
        }
    }
}

TEST(ProfileText, DecodesLittleEndianUnitsAndDropsAnOddByte)
{
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::u16string text;
    };
    // After the mark FF FE each pair is one unit, low byte first: AC 20 becomes 0x20AC. In the
    // last case 'p' is half a unit and is dropped.
    const Case cases[] = {
        {Bytes({0xFF, 0xFE}), u""},
        {Bytes({0xFF, 0xFE, '<', 0, 0xAC, 0x20}), u"<\u20AC"},
        {Bytes({0xFF, 0xFE, '<', 0, 'p'}), u"<"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeProfileText(c.bytes.data(), c.bytes.size()), c.text);
}

TEST(ProfileText, RefusesMoreThanTheLimit)
{
    // Two bytes over the limit keep the length even, so only the size can be the reason for the
    // refusal. Cut back to the limit, the data still begins with its mark, which counts towards
    // the limit but gives no character: hence (kMaxProfileBytes - 2) / 2 units.
    std::vector<std::uint8_t> bytes(kMaxProfileBytes + 2, 0x20);
    bytes[0] = 0xFF;
    bytes[1] = 0xFE;
    EXPECT_THROW(DecodeProfileText(bytes.data(), bytes.size()), FailedToLoadProfileException);
    bytes.resize(kMaxProfileBytes);
    EXPECT_EQ(DecodeProfileText(bytes.data(), bytes.size()).size(), (kMaxProfileBytes - 2) / 2);
}

}  // namespace
}  // namespace morvu
