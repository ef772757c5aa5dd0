// The update text, version comparison and progress arithmetic.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/update/UpdateText.h"

using namespace tamo::update;

namespace {

// Runs tables of texts and numbers through the functions behind the update check and compares the
// results exactly. CompareVersions gives 1, 0 or -1 for an order, -21 when the first text is
// malformed and -22 when only the second is. ParseUpdateText returns whether it found both a
// version and an address, and fills the offer with whatever it got. The last test covers the
// smaller helpers with single values.
struct VersionCase {
    const char* a;
    const char* b;
    int expected;
};

TEST(CompareVersionsTest, OrdersPartByPartAndRejectsMalformedTexts)
{
    const VersionCase cases[] = {
        {"2.0", "1.9.9.9", 1},       {"2.0", "2.0.0.0", 0},
        {"1.10", "1.9", 1},  // numbers, not text
        {"1.0.0.81", "1.0.0.80", 1}, {"1.0.0.80", "1.0.0.81", -1},
        {"3", "3.0.0.1", -1},        {"007.1", "7.1", 0},
        {"1.2.3.4.5", "1.0", -21},  // five parts
        {"1.2a", "1.0", -21},        {"", "1.0", -21},
        {"1..2", "1.0", -21},        {"1.", "1.0", -21},
        {"-1", "1.0", -21},          {"1.0", "", -22},
        {"1.0", "x", -22},           {"x", "y", -21},  // the first text is judged first
        {"99999999999", "1.0", -21},                   // would overflow a part
    };
    for (const VersionCase& c : cases)
        EXPECT_EQ(CompareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

// `complete` is the expected return value. The other fields are checked even when it is false:
// "9.0\r\n" has no address but still yields its version.
struct TextCase {
    std::string text;
    bool complete;
    std::string version;
    std::string address;
    std::string hash;
    std::string signature;
};

TEST(ParseUpdateTextTest, TakesTokensBetweenLineBreaks)
{
    const std::string hash(64, 'a');
    const std::string upperHash(64, 'B');
    const std::string signature(128, 'c');
    // A bad hash or signature leaves its field empty without failing the parse, and upper-case
    // digits come out in lower case. The explicit length 15 keeps the zero byte in the text: 4
    // bytes, the zero, then 10 more.
    const TextCase cases[] = {
        {"2.0\r\n\r\nhttp://h/i.exe\r\n", true, "2.0", "http://h/i.exe", "", ""},
        {"\n\n2.1\nhttps://h/i\n" + hash + "\nignored\n", true, "2.1", "https://h/i", hash, ""},
        {"2.1\nhttp://h/i\n" + upperHash, true, "2.1", "http://h/i", std::string(64, 'b'), ""},
        {"2.1\nhttp://h/i\n" + hash.substr(1) + "g", true, "2.1", "http://h/i", "", ""},  // not a hash
        {"2.1\nhttp://h/i\nabc", true, "2.1", "http://h/i", "", ""},
        {"2.1\nh\n" + hash + "\r\n" + std::string(128, 'C') + "\nmore", true, "2.1", "h", hash, signature},
        {"2.1\nh\n" + hash + "\n" + signature.substr(2), true, "2.1", "h", hash, ""},  // too short
        {"2.1\nh\n" + hash + "\n" + signature.substr(1) + "x", true, "2.1", "h", hash, ""},
        {"9.0\r\n", false, "9.0", "", "", ""},
        {"\r\n\r\n", false, "", "", "", ""},
        {"", false, "", "", "", ""},
        {std::string("2.0\n\0http://h/i", 15), false, "2.0", "", "", ""},  // ends at a zero byte
        {"2.0 beta\nhttp://h/i", true, "2.0 beta", "http://h/i", "", ""},  // blanks are no delimiters
    };
    for (const TextCase& c : cases) {
        // Each case gets a new offer, so a value left by an earlier text can't pass for a parsed
        // one.
        UpdateOffer offer;
        EXPECT_EQ(ParseUpdateText(c.text.data(), c.text.size(), offer), c.complete) << c.text;
        EXPECT_EQ(offer.version, c.version) << c.text;
        EXPECT_EQ(offer.installerAddress, c.address) << c.text;
        EXPECT_EQ(offer.sha256Hex, c.hash) << c.text;
        EXPECT_EQ(offer.signatureHex, c.signature) << c.text;
    }
}

TEST(ParseUpdateTextTest, LooksAtNoByteBeyondTheLimit)
{
    // The 4 bytes of "2.0\n" fill the limit exactly, so the address begins on the first byte that
    // must not count.
    std::string text(kMaxUpdateTextBytes - 4, '\n');
    text += "2.0\nhttp://h/i";
    UpdateOffer offer;
    EXPECT_FALSE(ParseUpdateText(text.data(), text.size(), offer));
    EXPECT_EQ(offer.version, "2.0");
    EXPECT_TRUE(offer.installerAddress.empty());
    EXPECT_FALSE(ParseUpdateText(nullptr, 10, offer));
}

TEST(UpdateTextTest, OwnVersionAddressesAndProgress)
{
    // Each 32-bit word carries two parts, upper half first. Trailing zero parts are dropped down
    // to two, and all zeros give an empty text.
    EXPECT_EQ(FormatFileVersion(0x00010002, 0x00030004), "1.2.3.4");
    EXPECT_EQ(FormatFileVersion(0x00010000, 0), "1.0");
    EXPECT_EQ(FormatFileVersion(0, 0x00000001), "0.0.0.1");
    EXPECT_EQ(FormatFileVersion(0, 0), "");

    EXPECT_EQ(UpdateTextAddress("http://127.0.0.1:8000/"), "http://127.0.0.1:8000/downloads/update.txt");
    EXPECT_EQ(UpdateTextAddress("http://u.example"), "http://u.example/downloads/update.txt");

    EXPECT_EQ(SignedUpdateStatement("2.0", "ab"), "TamoPresenter update\n2.0\nab\n");
    EXPECT_EQ(HexBytes("00fF7a"), (std::vector<std::uint8_t>{0x00, 0xFF, 0x7A}));
    // An odd number of digits or a character that is no hex digit empties the whole result.
    EXPECT_TRUE(HexBytes("abc").empty());
    EXPECT_TRUE(HexBytes("0g").empty());

    EXPECT_EQ(ProgressPercent(0, 0xF00000), 0);
    EXPECT_EQ(ProgressPercent(0x780000, 0xF00000), 50);
    EXPECT_EQ(ProgressPercent(0xF00001, 0xF00000), 100);  // longer than assumed
    EXPECT_EQ(ProgressPercent(5, 0), 100);
    // Past 42 MB a 32-bit "done x 100" wraps; these sizes must not.
    EXPECT_EQ(ProgressPercent(3'000'000'000ull, 4'000'000'000ull), 75);
    // Here even a 64-bit product with 100 would wrap. Percentages round down: half of an odd total
    // is just under 50, so 49.
    EXPECT_EQ(ProgressPercent(UINT64_MAX - 1, UINT64_MAX), 99);
    EXPECT_EQ(ProgressPercent(UINT64_MAX / 2, UINT64_MAX), 49);
}

}  // namespace
