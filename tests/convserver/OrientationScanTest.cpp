// Page orientations from a spool file's structuring comments: the header's
// default, pages' own matrices, and the bounds on what a file can make us hold.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "convserver/common/OrientationScan.h"

using namespace tamo::convserver;

namespace {

OrientationInfo Scan(const std::string& text, uint64_t sizeBytes = 0)
{
    std::istringstream in(text);
    return ReadOrientationInfo(in, sizeBytes ? sizeBytes : text.size());
}

std::string Pages(int count, int ownMatrixPage = 0, const char* ownMatrix = "")
{
    std::string text;
    for (int page = 1; page <= count; ++page) {
        text += "%%Page: " + std::to_string(page) + " " + std::to_string(page) + "\n";
        if (page == ownMatrixPage)
            text += std::string("%%ViewingOrientation: ") + ownMatrix + "\n";
        text += "showpage\n";
    }
    return text;
}

}  // namespace

TEST(OrientationScan, HeaderSetsTheDefaultAndPagesTheirOwn)
{
    const struct {
        const char* name;
        std::string text;
        int defaultRotation;
        std::vector<int> rotations;
    } cases[] = {
        {"landscape matrix, page 3 upright",
         "%!PS\n%%ViewingOrientation: 0 1 -1 0\n" + Pages(5, 3, "1 0 0 1"),
         90,
         {90, 90, 0, 90, 90}},
        {"upright matrix", "%%ViewingOrientation: 1 0 0 1\n" + Pages(2), 0, {0, 0}},
        {"Landscape", "%%Orientation: Landscape\n" + Pages(3), 90, {90, 90, 90}},
        {"Portrait gives nothing", "%%Orientation: Portrait\n" + Pages(3, 2, "0 1 -1 0"), -1, {}},
        {"odd matrix gives nothing", "%%ViewingOrientation: 2 0 0 2\n" + Pages(3), -1, {}},
        {"short matrix gives nothing", "%%ViewingOrientation: 0 1\n" + Pages(3), -1, {}},
        {"no header", Pages(3), -1, {}},
        // A page number far beyond any real document adds nothing.
        {"huge page number", "%%Orientation: Landscape\n%%Page: 2147483647 1\n" + Pages(2), 90, {90, 90}},
        {"empty", "", -1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const OrientationInfo info = Scan(c.text);
        EXPECT_EQ(info.defaultRotation, c.defaultRotation);
        EXPECT_EQ(info.rotations, c.rotations);
    }
}

TEST(OrientationScan, BoundsWhatAFileCanMakeItHold)
{
    // Larger files give the header's default only.
    const OrientationInfo large = Scan("%%Orientation: Landscape\n" + Pages(3), kMaxOrientationScanBytes + 1);
    EXPECT_EQ(large.defaultRotation, 90);
    EXPECT_TRUE(large.rotations.empty());

    // The last page that counts is kMaxOrientationPages, and page matrices
    // cannot push the list beyond it either.
    std::string text = "%%Orientation: Landscape\n%%Page: " + std::to_string(kMaxOrientationPages) + " 1\n";
    for (int i = 0; i < 50; ++i)
        text += "%%ViewingOrientation: 1 0 0 1\n";
    const OrientationInfo capped = Scan(text);
    EXPECT_EQ(capped.rotations.size(), static_cast<size_t>(kMaxOrientationPages));

    // A comment split by the line limit is not read across the split.
    const OrientationInfo split = Scan(std::string(kMaxDscLineChars - 5, ' ') + "%%Orientation: Landscape\n");
    EXPECT_EQ(split.defaultRotation, -1);
}
