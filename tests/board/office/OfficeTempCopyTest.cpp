// The temporary copy of a document to convert: a system-made unique name in
// the temporary folder with the document's extension, gone afterwards, and
// a clear failure for a document that cannot be read.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "board/office/OfficeTempCopy.h"
#include "board/stream/ApErrorCodes.h"
#include "board/stream/CApException.h"

namespace {

namespace fs = std::filesystem;

class OfficeTempCopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_temp = fs::path(TAMO_TEST_OUTPUT) / "office-temp";
        // Emptied before each test, so FilesInTemp counts only what that test left behind.
        fs::remove_all(m_temp);
        fs::create_directories(m_temp);
        // Windows looks at TMP before TEMP when it picks the temporary folder, so both point to
        // the test's own. The change affects this process only.
        SetEnvironmentVariableW(L"TMP", m_temp.wstring().c_str());
        SetEnvironmentVariableW(L"TEMP", m_temp.wstring().c_str());
    }
    void TearDown() override
    {
        // A null value deletes the variable.
        SetEnvironmentVariableW(L"TMP", nullptr);
        SetEnvironmentVariableW(L"TEMP", nullptr);
    }

    size_t FilesInTemp() const
    {
        return static_cast<size_t>(std::distance(fs::directory_iterator(m_temp), fs::directory_iterator()));
    }

    fs::path m_temp;
};

TEST_F(OfficeTempCopyTest, CopiesUnderAUniqueTemporaryNameAndDeletesIt)
{
    const fs::path source = fs::path(TAMO_TEST_OUTPUT) / "Deck.Name.PPTX";
    std::ofstream(source, std::ios::binary) << "deck bytes";
    std::string first;
    {
        // Both copies of one source are alive together, so their names have to differ.
        const OfficeTempCopy copy(source.string());
        const OfficeTempCopy second(source.string());
        first = copy.Path();
        const fs::path path(first);
        EXPECT_TRUE(fs::equivalent(path.parent_path(), m_temp)) << first;
        // Only the part after the last dot counts, and its case is kept: Deck.Name.PPTX gives
        // .PPTX.
        EXPECT_EQ(path.extension(), ".PPTX");
        EXPECT_EQ(path.filename().string().rfind("WBX", 0), 0u) << first;
        EXPECT_NE(second.Path(), first);
        // Declared after the copies, so it is closed before they delete their files.
        std::ifstream in(path, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "deck bytes");
    }
    EXPECT_FALSE(fs::exists(first));
    EXPECT_EQ(FilesInTemp(), 0u) << "the reserved names are gone too";
}

TEST_F(OfficeTempCopyTest, ADocumentThatCannotBeReadFailsWith26018AndLeavesNothing)
{
    const std::string missing = (fs::path(TAMO_TEST_OUTPUT) / "no-such-deck.ppt").string();
    try {
        OfficeTempCopy copy(missing);
        FAIL() << "copied a missing file";
    } catch (const CApException& failure) {
        EXPECT_EQ(failure.code, kErrImportFileMissing);
        EXPECT_EQ(failure.message, "file " + missing + " not exist");
    }
    // A constructor that throws gets no destructor call, so it must itself remove any name it had
    // reserved.
    EXPECT_EQ(FilesInTemp(), 0u);
}

}  // namespace
