// Saving a cut recording onto a file of another drive, as the replay dialog
// does. run-save-tests.sh makes the cut on another file system than the
// target and runs this program with a file-size limit, so that a copy of the
// cut fails half-way, as it would on a full disk.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "board/model/FileReplace.h"
#include "tests/support/TestOutput.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

class RecordingSaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* other = std::getenv("TAMO_OTHER_DRIVE_DIR");
        ASSERT_TRUE(other && *other) << "run through run-save-tests.sh";
        m_otherDrive = other;
        m_target = fs::path(tamo::test::OutputPath(L"save-target"));
        fs::remove_all(m_target);
        fs::create_directories(m_target);
    }

    std::size_t FilesIn(const fs::path& folder) const
    {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }

    fs::path m_otherDrive;
    fs::path m_target;
};

TEST_F(RecordingSaveTest, AFailureHalfWayLeavesTheOldFileWhole)
{
    // The script made this cut larger than the limit lets the program write.
    const fs::path cut = m_otherDrive / "big-cut.RVZ";
    ASSERT_TRUE(fs::exists(cut));
    const fs::path saved = m_target / "lesson.RVZ";
    Write(saved, "the recording saved before");

    EXPECT_FALSE(MoveFileInPlaceOf(cut.string(), saved.string()));
    const std::string left = Read(saved);
    EXPECT_TRUE(left == "the recording saved before") << "the old file is " << left.size() << " bytes now";
    EXPECT_EQ(FilesIn(m_target), 1u) << "no temporary file is left";
    EXPECT_TRUE(fs::exists(cut)) << "the cut stays for another try";
}

TEST_F(RecordingSaveTest, AWholeCopyReplacesTheFile)
{
    const fs::path cut = m_otherDrive / "small-cut.RVZ";
    std::string bytes(100 * 1024, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 251);
    Write(cut, bytes);
    const fs::path saved = m_target / "lesson.RVZ";
    Write(saved, "the recording saved before");

    EXPECT_TRUE(MoveFileInPlaceOf(cut.string(), saved.string()));
    EXPECT_TRUE(Read(saved) == bytes);
    EXPECT_EQ(FilesIn(m_target), 1u);
}

}  // namespace
