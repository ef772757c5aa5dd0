// The port names the port monitor accepts from its configuration interface.
#include "vprinter/common/PortName.h"

#include <gtest/gtest.h>

#include <vector>

namespace tamo::vprinter {
namespace {

// Feeds ReadPortName raw bytes and checks that it returns the name or throws PortNameError. Bytes
// writes each UTF-16 unit low byte first, so u'V' becomes 0x56 0x00, and adds no terminator; the
// cases spell out their own.
std::vector<uint8_t> Bytes(const std::u16string& text)
{
    std::vector<uint8_t> bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<uint8_t>(c & 0xff));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    return bytes;
}

TEST(PortNameTest, ReadsTerminatedNamesAndRefusesTheRest)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool read;
        std::u16string name;
    };
    // Tests the limit from both sides: this many characters are read, one more is refused. The
    // terminator does not count towards the limit.
    const std::u16string longest(kMaxPortNameChars, u'p');
    // The explicit length keeps the terminator, where a string built from the pointer alone would
    // stop before it: 11 letters and one zero make 12 units, 24 bytes, and 23 after the pop.
    std::vector<uint8_t> odd = Bytes(std::u16string(u"VirtualPort\0", 12));
    odd.pop_back();
    const Case cases[] = {
        {"plain", Bytes(std::u16string(u"VirtualPort\0", 12)), true, u"VirtualPort"},
        {"numbered", Bytes(std::u16string(u"VirtualPort 12\0", 15)), true, u"VirtualPort 12"},
        {"longest", Bytes(longest + u'\0'), true, longest},
        {"too long", Bytes(longest + u"p" + u'\0'), false, u""},
        {"empty", Bytes(std::u16string(1, u'\0')), false, u""},
        {"no bytes", {}, false, u""},
        {"odd byte count", odd, false, u""},
        {"no terminator", Bytes(u"VirtualPort"), false, u""},
        {"text after the terminator", Bytes(std::u16string(u"Port\0x\0", 7)), false, u""},
        {"a command for Wine's spooler", Bytes(std::u16string(u"|calc\0", 6)), false, u""},
        {"a file for Wine's spooler", Bytes(std::u16string(u"/tmp/x\0", 7)), false, u""},
        {"a sub key", Bytes(std::u16string(u"a\\b\0", 4)), false, u""},
        {"a device", Bytes(std::u16string(u"LPT1:\0", 6)), false, u""},
        {"a control character", Bytes(std::u16string(u"a\tb\0", 4)), false, u""},
        {"a lone surrogate", Bytes(std::u16string(u"a\xd800\0", 3)), false, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.read) {
            EXPECT_EQ(ReadPortName(c.bytes.data(), c.bytes.size()), c.name);
        } else {
            EXPECT_THROW(ReadPortName(c.bytes.data(), c.bytes.size()), PortNameError);
        }
    }
    // A null pointer must be refused even though the length claims four bytes.
    EXPECT_THROW(ReadPortName(nullptr, 4), PortNameError);
}

}  // namespace
}  // namespace tamo::vprinter
