// The print-job message format both ends share.
#include "vprinter/common/PrintJobMessage.h"

#include <gtest/gtest.h>

namespace tamo::vprinter {
namespace {

// Checks the text messages in both directions: encoding to bytes, decoding back, and parsing the
// text into event, id, count and path. The parser's leniency is part of the format here, so odd
// numbers and commas have fixed results. The shape test for job ids is separate: the parser itself
// accepts an id such as "abc".
const std::u16string kId = u"6b29fc40-ca47-1067-b31d-00dd010662da";

TEST(PrintJobMessageTest, EncodesAsUtf16WithOneZeroByte)
{
    const std::vector<uint8_t> bytes = EncodePrintJobMessage(StartDocText(kId));
    // "startdoc:" has 9 characters and the id 36, so 45 * 2 bytes plus a single zero byte make 91.
    ASSERT_EQ(bytes.size(), 91u);
    EXPECT_EQ(bytes[0], 's');
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[90], 0);
    EXPECT_EQ(DecodePrintJobMessage(bytes.data(), bytes.size()), StartDocText(kId));
}

// When parsed is false the remaining members are not compared.
struct ParseCase {
    std::u16string text;
    bool parsed;
    PrintJobEvent event;
    std::u16string id;
    int32_t count;
    std::u16string path;
};

TEST(PrintJobMessageTest, ParsesAsTheListenerReadsThem)
{
    // The count is read up to the first character that does not fit: spaces are skipped, "-7x"
    // gives -7, "many" gives 0 and a number too large stops at INT32_MAX. The event word is
    // case-sensitive, and procdoc without a comma is refused.
    const ParseCase cases[] = {
        {u"startdoc:" + kId, true, PrintJobEvent::StartDoc, kId, 0, u""},
        {u"procdoc:abc,42", true, PrintJobEvent::ProcDoc, u"abc", 42, u""},
        {u"procdoc:abc,  -7x", true, PrintJobEvent::ProcDoc, u"abc", -7, u""},
        {u"procdoc:abc,many", true, PrintJobEvent::ProcDoc, u"abc", 0, u""},
        {u"procdoc:abc,99999999999", true, PrintJobEvent::ProcDoc, u"abc", INT32_MAX, u""},
        {u"enddoc:abc,C:\\TEMP\\TXP1.tmp", true, PrintJobEvent::EndDoc, u"abc", 0, u"C:\\TEMP\\TXP1.tmp"},
        // A path with a comma splits at its last comma.
        {u"enddoc:abc,C:\\a,b\\TXP1.tmp", true, PrintJobEvent::EndDoc, u"abc,C:\\a", 0, u"b\\TXP1.tmp"},
        {u"procdoc:abc", false, {}, u"", 0, u""},
        {u"StartDoc:" + kId, false, {}, u"", 0, u""},
        {u"startdoc", false, {}, u"", 0, u""},
        {u"", false, {}, u"", 0, u""},
        {u"print:abc,1", false, {}, u"", 0, u""},
    };
    for (const ParseCase& c : cases) {
        // Starts zeroed, so members that a message does not carry compare equal to 0 or an empty
        // text.
        PrintJobMessage message{};
        // Narrows unit by unit for the failure output, which is enough because the cases are plain
        // ASCII.
        const std::string shown(c.text.begin(), c.text.end());
        ASSERT_EQ(ParsePrintJobMessage(c.text, message), c.parsed) << shown;
        if (!c.parsed)
            continue;
        EXPECT_EQ(message.event, c.event) << shown;
        EXPECT_EQ(message.id, c.id) << shown;
        EXPECT_EQ(message.byteCount, c.count) << shown;
        EXPECT_EQ(message.path, c.path) << shown;
    }
}

TEST(PrintJobMessageTest, AnOddLastByteIsDropped)
{
    std::vector<uint8_t> bytes = EncodePrintJobMessage(u"procdoc:abc,42");
    EXPECT_EQ(DecodePrintJobMessage(bytes.data(), bytes.size()), u"procdoc:abc,42");
    // The first pop takes the closing zero byte, the second the high byte of '2'. That leaves 27
    // bytes: 13 whole characters and a half one, which is dropped.
    bytes.pop_back();
    bytes.pop_back();
    EXPECT_EQ(DecodePrintJobMessage(bytes.data(), bytes.size()), u"procdoc:abc,4");
}

TEST(PrintJobMessageTest, JobIdsMustBeUuidShaped)
{
    EXPECT_TRUE(IsJobIdShaped(kId));
    EXPECT_TRUE(IsJobIdShaped(u"{6B29FC40-CA47-1067-B31D-00DD010662DA}"));
    // The third id has the right length of 36 but a hyphen in the wrong place; the fourth ends in
    // a letter that is no hex digit.
    for (const std::u16string bad :
         {u"abc", u"6b29fc40-ca47-1067-b31d-00dd010662d", u"6b29fc40ca47-1067-b31d-00dd010662da-",
          u"6b29fc40-ca47-1067-b31d-00dd010662dg", u"..\\..\\windows\\system32\\x.dll"})
        EXPECT_FALSE(IsJobIdShaped(bad)) << std::string(bad.begin(), bad.end());
}

}  // namespace
}  // namespace tamo::vprinter
