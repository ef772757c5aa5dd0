/*
 * Checks the version, temporary-file and text-conversion helpers against the running test program
 * and the real temporary folder. Version numbers are compared as plain integers, and created files
 * are deleted by the tests themselves.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "uikit/system/SystemUtils.h"

namespace {

std::string ModulePath()
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
}

TEST(FileVersion, ReadsFixedVersionAndComparesAsNumber)
{
    const std::uint64_t version = GetFileVersion(ModulePath().c_str());
    // Has to agree with the version resource of the test program.
    EXPECT_EQ(version, MakeFileVersion(1, 0, 0, 81));
    EXPECT_LT(MakeFileVersion(1, 0, 0, 80), version);
    EXPECT_LT(version, MakeFileVersion(1, 0, 1, 0));
    // Each part has 16 bits, with the major number highest, so full lower parts cannot outweigh
    // it.
    EXPECT_LT(MakeFileVersion(0, 9, 65535, 65535), MakeFileVersion(1, 0, 0, 0));
}

TEST(FileVersion, FileWithoutVersionResourceIsZero)
{
    std::string path;
    ASSERT_TRUE(MakeTempFileName(path));
    EXPECT_EQ(GetFileVersion(path.c_str()), 0u);
    EXPECT_EQ(GetFileVersion("Z:\\no\\such\\file.dll"), 0u);
    DeleteFileA(path.c_str());
}

TEST(TempFileName, CreatesDistinctFilesInTheTemporaryFolder)
{
    char folder[MAX_PATH + 1];
    ASSERT_NE(GetTempPathA(sizeof folder, folder), 0u);
    std::string first, second;
    ASSERT_TRUE(MakeTempFileName(first));
    ASSERT_TRUE(MakeTempFileName(second));
    EXPECT_NE(first, second);
    for (const std::string& name : {first, second}) {
        // The folder from GetTempPathA ends in a backslash, so the file name starts right after
        // it.
        EXPECT_EQ(name.rfind(folder, 0), 0u) << name;
        EXPECT_EQ(name.compare(std::string(folder).size(), 3, "WBX"), 0) << name;
        // The name is reserved by an existing file until the caller removes it.
        EXPECT_NE(GetFileAttributesA(name.c_str()), INVALID_FILE_ATTRIBUTES) << name;
        DeleteFileA(name.c_str());
    }
}

TEST(AnsiText, ConvertsTheWholeTextBothWays)
{
    // Device and file names pass through these: a NUL inside must neither end
    // the text nor add one at its end.
    const std::string ansi("Lesson\0 1.RVZ", 13);
    // The length is given because a constructor without it would stop at the NUL: 6 + 1 + 6 = 13.
    const std::wstring wide(L"Lesson\0 1.RVZ", 13);
    EXPECT_EQ(WideFromAnsi(ansi), wide);
    EXPECT_EQ(AnsiFromWide(wide), ansi);
    EXPECT_EQ(WideFromAnsi(""), L"");
    EXPECT_EQ(AnsiFromWide(L""), "");
}

}  // namespace
