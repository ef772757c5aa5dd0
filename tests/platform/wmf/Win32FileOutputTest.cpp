// The file output the writer lays a recording or a copy into: whatever mix of
// appends and overwrites it is given, the file holds the same bytes in both
// durabilities once synced, with appends always at the end. A copy gathers
// its appends into large writes, so these cases cross the gathering size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/wmf/com/Win32FileOutput.h"
#include "tests/support/TestOutput.h"

namespace tamo::wmf {
namespace {

constexpr size_t kPacketBytes = 8192;
constexpr size_t kGather = Win32FileOutput::kGatherBytes;

struct Step {
    enum Kind { kAppend = 1, kWriteAt } kind;
    uint64_t offset;  // for kWriteAt
    size_t sizeBytes;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
};

std::vector<uint8_t> Bytes(size_t sizeBytes, uint8_t seed)
{
    std::vector<uint8_t> bytes(sizeBytes);
    for (size_t i = 0; i < sizeBytes; ++i)
        bytes[i] = static_cast<uint8_t>(seed * 31 + i * 7 + i / 251);
    return bytes;
}

std::vector<uint8_t> ReadBack(const std::wstring& path)
{
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

const std::vector<Case>& Cases()
{
    static const std::vector<Case> cases{
        // A writer's life: header, packets past one gathering, index, final header over the first.
        {"header, packets, index, header again",
         {{Step::kAppend, 0, 5000},
          {Step::kAppend, 0, kPacketBytes},
          {Step::kAppend, 0, kPacketBytes},
          {Step::kAppend, 0, kGather - 3 * kPacketBytes},
          {Step::kAppend, 0, kPacketBytes},
          {Step::kAppend, 0, kPacketBytes},
          {Step::kAppend, 0, 300},
          {Step::kWriteAt, 0, 5000}}},
        // An overwrite in the middle does not move where appends go.
        {"append after an overwrite goes at the end",
         {{Step::kAppend, 0, 3 * kPacketBytes},
          {Step::kWriteAt, kPacketBytes, 100},
          {Step::kAppend, 0, kPacketBytes},
          {Step::kWriteAt, 0, 10},
          {Step::kAppend, 0, 7}}},
        // An overwrite of bytes still gathered lands on them, not before them.
        {"overwrite of the latest appends", {{Step::kAppend, 0, 1000}, {Step::kWriteAt, 800, 200}}},
        // One append larger than a gathering keeps its place after the smaller ones.
        {"large append between small ones",
         {{Step::kAppend, 0, 100}, {Step::kAppend, 0, kGather + 5}, {Step::kAppend, 0, 100}}},
    };
    return cases;
}

class Win32FileOutputTest : public testing::TestWithParam<FileDurability> {};

TEST_P(Win32FileOutputTest, SyncedFileHoldsEveryAppendAtTheEndAndEveryOverwriteInPlace)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::wstring path = test::OutputPath(L"output.bin");
        DeleteFileW(path.c_str());
        std::unique_ptr<Win32FileOutput> output;
        ASSERT_EQ(Win32FileOutput::Create(path, &output, FileCreation::kNew, GetParam()), S_OK);
        std::vector<uint8_t> expected;
        uint8_t seed = 1;
        for (const Step& step : c.steps) {
            const std::vector<uint8_t> bytes = Bytes(step.sizeBytes, seed++);
            if (step.kind == Step::kAppend) {
                output->Append(bytes);
                expected.insert(expected.end(), bytes.begin(), bytes.end());
            } else {
                output->WriteAt(step.offset, bytes);
                std::copy(bytes.begin(), bytes.end(),
                          expected.begin() + static_cast<std::ptrdiff_t>(step.offset));
            }
        }
        output->Sync();
        // Read while the output is still open: a synced file is whole for other readers.
        EXPECT_TRUE(ReadBack(path) == expected);
        output.reset();
        EXPECT_TRUE(ReadBack(path) == expected);
    }
}

TEST_P(Win32FileOutputTest, ClosingWithoutSyncKeepsEveryAppend)
{
    const std::wstring path = test::OutputPath(L"unsynced.bin");
    DeleteFileW(path.c_str());
    std::unique_ptr<Win32FileOutput> output;
    ASSERT_EQ(Win32FileOutput::Create(path, &output, FileCreation::kNew, GetParam()), S_OK);
    std::vector<uint8_t> expected;
    for (uint8_t seed = 1; seed <= 3; ++seed) {
        const std::vector<uint8_t> bytes = Bytes(kPacketBytes, seed);
        output->Append(bytes);
        expected.insert(expected.end(), bytes.begin(), bytes.end());
    }
    output.reset();
    EXPECT_TRUE(ReadBack(path) == expected);
}

INSTANTIATE_TEST_SUITE_P(Durabilities, Win32FileOutputTest,
                         testing::Values(FileDurability::kSyncedToDisk, FileDurability::kLeftToSystem),
                         [](const testing::TestParamInfo<FileDurability>& info) {
                             return std::string(info.param == FileDurability::kSyncedToDisk ? "SyncedToDisk"
                                                                                            : "LeftToSystem");
                         });

}  // namespace
}  // namespace tamo::wmf
