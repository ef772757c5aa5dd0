// The printer side's page report and the presentation file signature: what
// is taken, and what is refused before anything is listed or deleted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docconvert/core/CompoundFile.h"
#include "docconvert/core/DocConvertError.h"
#include "docconvert/core/NotifyPayload.h"

namespace tamo::docconvert {
namespace {

// Turns strings into the byte image that ParseNotifyPayload reads: one fixed-size record per
// string, document name first and page paths after it, as little-endian UTF-16. The tests compare
// what the parser returns or expect a DocConvertError, and they patch the bytes by hand where a
// list of strings can't express the damage.
std::vector<std::uint8_t> Report(const std::vector<std::u16string>& records)
{
    // The zero fill supplies the terminator and padding of a string shorter than its record.
    std::vector<std::uint8_t> bytes(records.size() * kNotifyRecordBytes, 0);
    for (size_t r = 0; r < records.size(); ++r)
        for (size_t i = 0; i < records[r].size() && i < kNotifyRecordChars; ++i) {
            // Low byte first: u'C' is 0x0043 and is stored as 43 00.
            bytes[r * kNotifyRecordBytes + 2 * i] = static_cast<std::uint8_t>(records[r][i] & 0xFF);
            bytes[r * kNotifyRecordBytes + 2 * i + 1] = static_cast<std::uint8_t>(records[r][i] >> 8);
        }
    return bytes;
}

TEST(NotifyPayload, TakesTheNameAndThePagesInOrder)
{
    // The two paths differ in case and slash direction but name one folder, so both are taken, and
    // they come back as written.
    auto bytes = Report({u"Report", u"C:\\spool\\job7\\p1.emf", u"c:/SPOOL/job7/p2.emf"});
    bytes.resize(bytes.size() + 100);  // a partial record is not counted
    const NotifyPayload payload = ParseNotifyPayload(bytes.data(), bytes.size());
    EXPECT_EQ(payload.documentName, u"Report");
    EXPECT_EQ(payload.pagePaths,
              (std::vector<std::u16string>{u"C:\\spool\\job7\\p1.emf", u"c:/SPOOL/job7/p2.emf"}));

    // A name without pages and a report without records both give an empty page list instead of an
    // exception.
    for (const auto& nameOnly : {Report({u"Report"}), Report({})}) {
        const NotifyPayload none = ParseNotifyPayload(nameOnly.data(), nameOnly.size());
        EXPECT_TRUE(none.pagePaths.empty());
    }
    // A share path counts as absolute although it has no drive letter.
    const auto unc = Report({u"x", u"\\\\server\\share\\p1.emf"});
    EXPECT_EQ(ParseNotifyPayload(unc.data(), unc.size()).pagePaths.size(), 1u);
}

TEST(NotifyPayload, RefusesReportsThatReachOutsideTheJobsFolder)
{
    // The first two rows need two pages, because their second path is only wrong relative to the
    // folder of the first. The other rows fail on a single path.
    const std::vector<std::vector<std::u16string>> refused = {
        {u"doc", u"C:\\spool\\p1.emf", u"C:\\Windows\\system.ini"},  // another folder
        {u"doc", u"C:\\spool\\p1.emf", u"C:\\spool\\sub\\p2.emf"},   // a subfolder
        {u"doc", u"C:\\spool\\..\\boot.ini"},                        // climbing out
        {u"doc", u"C:\\spool\\.\\p1.emf"},
        {u"doc", u"p1.emf"},           // relative
        {u"doc", u"\\spool\\p1.emf"},  // no drive
        {u"doc", u"C:spool\\p1.emf"},
        {u"doc", u"C:\\spool\\p1.emf:stream"},
        {u"doc", u"C:\\spool\\\\p1.emf"},
        {u"doc", u""},
    };
    for (const auto& records : refused) {
        const auto bytes = Report(records);
        EXPECT_THROW(ParseNotifyPayload(bytes.data(), bytes.size()), DocConvertError)
            << records.back().size();
    }
}

TEST(NotifyPayload, RefusesUnterminatedRecordsAndOversizedReports)
{
    auto bytes = Report({u"doc", u"C:\\spool\\p1.emf"});
    // Overwrites the low byte of each character in the second record, which leaves no zero
    // character to end the path. The name record stays intact, so the page is what gets refused.
    for (size_t i = kNotifyRecordBytes; i < 2 * kNotifyRecordBytes; i += 2)
        bytes[i] = 'A';
    EXPECT_THROW(ParseNotifyPayload(bytes.data(), bytes.size()), DocConvertError);

    // Here the name record itself has no terminator.
    std::vector<std::uint8_t> unnamed(kNotifyRecordBytes, 'A');
    EXPECT_THROW(ParseNotifyPayload(unnamed.data(), unnamed.size()), DocConvertError);
    // The size is refused before a byte is read.
    EXPECT_THROW(ParseNotifyPayload(nullptr, kMaxNotifyBytes + 1), DocConvertError);
}

TEST(CompoundFile, AcceptsOnlyTheVersion3Header)
{
    std::vector<std::uint8_t> header = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    header.resize(24, 0);
    // These eight bytes take offsets 24 to 31, so 0x03 sits at 26 and 0x09 at 30, the two places
    // changed for version4 below.
    for (const int b : {0x3E, 0x00, 0x03, 0x00, 0xFE, 0xFF, 0x09, 0x00})
        header.push_back(static_cast<std::uint8_t>(b));
    EXPECT_TRUE(IsCompoundHeader(header.data(), header.size()));
    // 32 bytes are enough, 31 are not.
    EXPECT_FALSE(IsCompoundHeader(header.data(), header.size() - 1));
    auto version4 = header;
    version4[26] = 0x04;
    version4[28 + 2] = 0x0C;
    EXPECT_FALSE(IsCompoundHeader(version4.data(), version4.size()));
    // 4 + 28 makes 32 bytes, so the refusal comes from the content and not from the length.
    const std::string zip = std::string("PK\x03\x04", 4) + std::string(28, 'z');
    EXPECT_FALSE(IsCompoundHeader(reinterpret_cast<const std::uint8_t*>(zip.data()), zip.size()));
    EXPECT_FALSE(IsCompoundFile(nullptr));
    EXPECT_FALSE(IsCompoundFile(L"no such file.ppt"));
}

}  // namespace
}  // namespace tamo::docconvert
