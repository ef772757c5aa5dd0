// Which entry names a package may carry: only names that stay below the
// folder the package is unpacked into.
#include "convserver/package/PackageEntryName.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tamo::convserver {
namespace {

// Feeds a table of entry names to ClassifyEntryName and compares the kind it returns with the one
// listed beside each name. The parameterised suite runs its single body once per row, so a wrong
// rule shows up as the names it misjudges. A separate test covers NormalizedEntryName, which
// rewrites backslashes to the forward slashes that manifest paths use.
struct NameCase {
    std::string name;
    EntryNameKind kind;
};

// GoogleTest finds this by argument-dependent lookup, so a failing row prints its name instead of
// raw bytes.
void PrintTo(const NameCase& c, std::ostream* out)
{
    *out << '"' << c.name << '"';
}

class EntryNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(EntryNameTest, Classifies)
{
    EXPECT_EQ(ClassifyEntryName(GetParam().name), GetParam().kind) << GetParam().name;
}

// "lib/..data" passes because only a whole component of dots is a step. The embedded NUL needs the
// explicit length 3, since a plain literal would end at "a". The last two rows pin the length
// limit from both sides.
INSTANTIATE_TEST_SUITE_P(
    Names, EntryNameTest,
    testing::Values(
        NameCase{"printersetup.exe", EntryNameKind::File}, NameCase{"gscript/", EntryNameKind::Folder},
        NameCase{"gscript/fonts/n019003l.pfb", EntryNameKind::File},
        NameCase{"a\\b.txt", EntryNameKind::File}, NameCase{"lib/..data", EntryNameKind::File},
        NameCase{"", EntryNameKind::Rejected}, NameCase{"/etc/passwd", EntryNameKind::Rejected},
        NameCase{"\\Windows\\x.dll", EntryNameKind::Rejected}, NameCase{"C:/x.dll", EntryNameKind::Rejected},
        NameCase{"C:x.dll", EntryNameKind::Rejected}, NameCase{"../x.dll", EntryNameKind::Rejected},
        NameCase{"a/../../x.dll", EntryNameKind::Rejected},
        NameCase{"a\\..\\..\\x.dll", EntryNameKind::Rejected}, NameCase{"a/..", EntryNameKind::Rejected},
        NameCase{"../", EntryNameKind::Rejected}, NameCase{"./a", EntryNameKind::Rejected},
        NameCase{"a//b", EntryNameKind::Rejected}, NameCase{"a.dll:stream", EntryNameKind::Rejected},
        NameCase{"name.", EntryNameKind::Rejected}, NameCase{"dir /x", EntryNameKind::Rejected},
        NameCase{"caf\xc3\xa9.txt", EntryNameKind::Rejected}, NameCase{"tab\t.txt", EntryNameKind::Rejected},
        NameCase{std::string("a\0b", 3), EntryNameKind::Rejected},
        NameCase{std::string(kMaxPackageEntryNameChars, 'x'), EntryNameKind::File},
        NameCase{std::string(kMaxPackageEntryNameChars + 1, 'x'), EntryNameKind::Rejected}));

TEST(EntryNameTest, BackslashesBecomeTheManifestsSeparator)
{
    EXPECT_EQ(NormalizedEntryName("gscript\\fonts\\a.pfb"), "gscript/fonts/a.pfb");
}

}  // namespace
}  // namespace tamo::convserver
