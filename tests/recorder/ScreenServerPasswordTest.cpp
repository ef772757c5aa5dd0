// The screen server's password: made once per installation from the system's
// random source, kept sealed beside the program, and refused when the file
// is damaged, too large or unsealed by hand.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <cctype>
#include <iterator>
#include <set>
#include <string>

#include "recorder/screen/ScreenServerPassword.h"

namespace {

// The folder may be left from an earlier run, in which case creating it fails harmlessly and only
// the old key file is removed. The result ends in a backslash, so callers append the file name
// directly.
std::string FreshFolder(const char* name)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string folder = std::string(temp) + name + "\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    DeleteFileA((folder + kScreenServerKeyFile).c_str());
    return folder;
}

// A file that cannot be opened gives an empty string.
std::string FileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(ScreenServerPassword, IsMadeOnceAndKeptSealed)
{
    const std::string folder = FreshFolder("tamo-key-once");
    // Loading alone must not make a password; only LoadOrCreateScreenServerPassword does.
    EXPECT_EQ(LoadScreenServerPassword(folder), "") << "none before the first use";

    const std::string password = LoadOrCreateScreenServerPassword(folder);
    // The length is asserted first because an empty string is what a failed load returns, and two
    // empty strings would compare equal below.
    ASSERT_EQ(password.size(), kScreenServerPasswordChars);
    EXPECT_EQ(LoadOrCreateScreenServerPassword(folder), password);
    EXPECT_EQ(LoadScreenServerPassword(folder), password);

    const std::string sealed = FileBytes(folder + kScreenServerKeyFile);
    EXPECT_EQ(sealed.find(password), std::string::npos) << "the file must not hold the password readable";
}

TEST(ScreenServerPassword, DifferentEachTime)
{
    std::set<std::string> seen;
    // A repeated password would not enlarge the set, so 20 entries mean that no two were the same.
    for (int i = 0; i < 20; ++i) {
        const std::string password = MakeScreenServerPassword();
        ASSERT_EQ(password.size(), kScreenServerPasswordChars);
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // can hold.
        for (char c : password)
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << password;
        seen.insert(password);
    }
    EXPECT_EQ(seen.size(), 20u);
}

TEST(ScreenServerPassword, DamagedFilesGiveNoPassword)
{
    const std::string folder = FreshFolder("tamo-key-damaged");
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"the password in clear", "Abcd1234"},
        {"too large", std::string(kMaxScreenServerKeyFileBytes + 1, 'x')},
    };
    // The cases share one folder, and each overwrites the file of the one before. The clear text
    // has the form of a password and must still be refused, and the last case is a single byte
    // over the size limit.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before the load reads it.
        std::ofstream(folder + kScreenServerKeyFile, std::ios::binary | std::ios::trunc) << c.bytes;
        EXPECT_EQ(LoadScreenServerPassword(folder), "");
    }
    // A damaged file is replaced by a good one.
    const std::string password = LoadOrCreateScreenServerPassword(folder);
    // The oversized file of the last case was still in place when this password was made, so the
    // load below succeeds only if that file was replaced.
    EXPECT_EQ(password.size(), kScreenServerPasswordChars);
    EXPECT_EQ(LoadScreenServerPassword(folder), password);
}

}  // namespace
