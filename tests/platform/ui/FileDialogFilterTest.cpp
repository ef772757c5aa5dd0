// The file dialogs' text forms: filters and multi-select results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/FileDialogFilter.h"

namespace tamo::ui {
namespace {

using namespace std::string_literals;

// Covers two conversions on strings with embedded nulls: bar-separated filter text becomes a
// null-separated list, in wide and narrow form, and a multi-select buffer becomes full paths. The
// literals carry the s suffix because their length must include the nulls; a plain literal would
// end at the first one.
TEST(FileDialogFilter, BarsBecomeNulsAndTheListEndsWithTwo)
{
    struct Case {
        std::wstring given;
        std::wstring expected;
    };
    for (const Case& c : {
             Case{L"Record Files (*.RVZ)|*.RVZ|All Files (*.*)|*.*||",
                  L"Record Files (*.RVZ)\0*.RVZ\0All Files (*.*)\0*.*\0\0"s},
             Case{L"Board|*.wbx", L"Board\0*.wbx\0\0"s},  // closing bars missing
             Case{L"Board|*.wbx|", L"Board\0*.wbx\0\0"s},
             Case{L"", L"\0\0"s},
         }) {
        SCOPED_TRACE(std::string(c.given.begin(), c.given.end()));
        EXPECT_EQ(FileDialogFilter(c.given), c.expected);
    }
    EXPECT_EQ(FileDialogFilter("Image Files (*.bmp; *.jpg)|*.bmp;*.jpg||"s),
              "Image Files (*.bmp; *.jpg)\0*.bmp;*.jpg\0\0"s);
}

TEST(FileDialogFilter, MultiSelectResultsJoinTheFolderToEachName)
{
    using Paths = std::vector<std::wstring>;
    EXPECT_EQ(SplitMultiSelectResult(L"C:\\pics\\one.jpg\0\0"s), (Paths{L"C:\\pics\\one.jpg"}));
    // The first string is the folder and the rest are names, kept in the order given. Two nulls in
    // a row end the list, so the text behind them is not read.
    EXPECT_EQ(SplitMultiSelectResult(L"C:\\pics\0b.jpg\0a.png\0\0garbage"s),
              (Paths{L"C:\\pics\\b.jpg", L"C:\\pics\\a.png"}));
    // A root folder already ends in a backslash, so joining must not add a second.
    EXPECT_EQ(SplitMultiSelectResult(L"C:\\\0a.png\0\0"s), (Paths{L"C:\\a.png"}));
    EXPECT_EQ(SplitMultiSelectResult(L"\0\0"s), Paths{});
    EXPECT_EQ(SplitMultiSelectResult(L"C:\\cut-off"s), (Paths{L"C:\\cut-off"}));  // no terminator at all
}

}  // namespace
}  // namespace tamo::ui
