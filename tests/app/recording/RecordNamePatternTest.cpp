// The file-name rules of the "Recording" page.
#include <gtest/gtest.h>

#include "app/recording/RecordNamePattern.h"

namespace {

// Runs a table of typed names through MakeRecordNamePattern: a bare name gets the movie folder in
// front, and whatever follows the file name's last dot gives way to RVZ.
TEST(RecordNamePattern, BareNamesGoToTheMovieFolderAndEveryNameEndsInRvz)
{
    const std::string movie = "C:\\Movie\\";
    struct Case {
        const char* typed;
        const char* pattern;
    };
    // A dot in a folder's name starts no extension: my.folder stays whole, while a.b.c loses only
    // its .c.
    for (const Case c : {
             Case{"lesson.mp4", "C:\\Movie\\lesson.RVZ"},
             Case{"tamo??", "C:\\Movie\\tamo??.RVZ"},
             Case{"C:\\rec\\a.b.c", "C:\\rec\\a.b.RVZ"},
             Case{"C:\\rec\\lesson", "C:\\rec\\lesson.RVZ"},
             Case{"D:\\my.folder\\lesson", "D:\\my.folder\\lesson.RVZ"},
             Case{"\\\\server\\share\\x.rvz", "\\\\server\\share\\x.RVZ"},
             // Names that name no file keep the stored pattern.
             Case{"", ""},
             Case{"C:\\rec\\", ""},
             Case{".mp4", ""},
         }) {
        EXPECT_EQ(MakeRecordNamePattern(c.typed, movie), c.pattern) << c.typed;
    }
}

}  // namespace
