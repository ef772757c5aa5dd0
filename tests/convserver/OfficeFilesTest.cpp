// Office documents before an application sees them: the signature test, and
// which exported file is a slide's.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "convserver/common/OfficeFileSignature.h"
#include "convserver/common/SlideFileMatch.h"

using namespace tamo::convserver;

namespace {

// Only the major version, at offset 26, differs between calls, so versions 3 and 4 are told apart
// by that byte alone.
std::vector<uint8_t> CompoundHeader(uint8_t major)
{
    std::vector<uint8_t> bytes = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    bytes.resize(24, 0);
    for (uint8_t b :
         {uint8_t{0x3E}, uint8_t{0}, major, uint8_t{0}, uint8_t{0xFE}, uint8_t{0xFF}, uint8_t{9}, uint8_t{0}})
        bytes.push_back(b);
    bytes.resize(512, 0x11);
    return bytes;
}

}  // namespace

TEST(OfficeFileSignature, CompoundFilesOfVersion3AndZipsOfVersion2Pass)
{
    std::vector<uint8_t> zip = {0x50, 0x4B, 0x03, 0x04, 0x14, 0x00};
    zip.resize(64, 0);
    std::vector<uint8_t> zipV1 = zip;
    // The version field holds ten times the version: 20 for zip 2.0 above, 10 for 1.0 here.
    // Nothing else changes.
    zipV1[4] = 0x0A;
    // Longer than 32 bytes, so it is refused for its content. The 31-byte zip below is the
    // opposite case: the right first bytes, but one byte too few.
    const std::string text = "This is a text file named .ppt, long enough to be read whole.";
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool passes;
    } cases[] = {
        {"compound file v3", CompoundHeader(3), true},
        {"zip 2.0", zip, true},
        {"compound file v4", CompoundHeader(4), false},
        {"zip 1.0", zipV1, false},
        {"text", std::vector<uint8_t>(text.begin(), text.end()), false},
        {"zip shorter than 32 bytes", std::vector<uint8_t>(zip.begin(), zip.begin() + 31), false},
        {"empty", {}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HasOfficeSignature(c.bytes.data(), c.bytes.size()), c.passes) << c.name;
}

TEST(SlideFileMatch, TheNumberMustBeFollowedByADot)
{
    std::vector<std::wstring> names;
    // The two-digit slides come first on purpose: a match on the beginning of the number would
    // give slide 1 the file "Slide10.EMF" at index 0 instead of index 3. Slide 7 shows that more
    // may follow the first extension.
    for (int n : {10, 11, 12, 1, 2, 3})
        names.push_back(L"Slide" + std::to_wstring(n) + L".EMF");
    names.push_back(L"Slide7.EMF.bmp");
    names.push_back(L"notes.txt");
    const struct {
        long slide;
        size_t index;
    } cases[] = {
        {1, 3}, {10, 0}, {12, 2}, {2, 4}, {7, 6}, {4, std::wstring::npos}, {0, std::wstring::npos},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindSlideFile(names, c.slide), c.index) << c.slide;
    // The entries a folder listing starts with have a dot but no number, so they match no slide.
    EXPECT_EQ(FindSlideFile({L".", L".."}, 1), std::wstring::npos);
    // The word before the number does not matter, nor does the extension after the dot.
    EXPECT_EQ(FindSlideFile({L"Folie3.WMF"}, 3), 0u);
}
