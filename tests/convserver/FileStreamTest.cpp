// The file stream the page savers write through: what each operation
// answers in each state, and that the file is complete once released.
#include <gtest/gtest.h>

#include "ConverterTestSupport.h"
#include "convserver/output/CFileStream.h"

using namespace tamo::convserver;
using namespace tamo::convserver::test;

namespace {

// Owns the single reference that Create hands out and gives it back at the end of the scope, also
// when a failed ASSERT leaves the test early.
struct StreamRef {
    CFileStream* stream = CFileStream::Create();
    ~StreamRef()
    {
        if (stream)
            stream->Release();
    }
};

}  // namespace

TEST(FileStream, WritesSeeksAndClosesTheFileOnRelease)
{
    TempFolder folder;
    const std::wstring path = folder.File(L"out.bin");
    {
        // The inner scope ends the stream's life before the file is deleted below.
        StreamRef ref;
        ASSERT_EQ(ref.stream->CreateForWrite(path.c_str()), S_OK);
        ULONG written = 0;
        EXPECT_EQ(ref.stream->Write("abcdef", 6, &written), S_OK);
        EXPECT_EQ(written, 6u);
        // Origin 7 is no origin the stream knows: it moves from the beginning.
        LARGE_INTEGER move{};
        move.QuadPart = 2;
        ULARGE_INTEGER position{};
        EXPECT_EQ(ref.stream->Seek(move, 7, &position), S_OK);
        EXPECT_EQ(position.QuadPart, 2u);
        EXPECT_EQ(ref.stream->Write("XY", 2, nullptr), S_OK);
        move.QuadPart = -1;
        // One before the end of six bytes is position 5. The text goes from "abcdef" to "abXYef"
        // and, with the Z, to "abXYeZ".
        EXPECT_EQ(ref.stream->Seek(move, STREAM_SEEK_END, &position), S_OK);
        EXPECT_EQ(position.QuadPart, 5u);
        EXPECT_EQ(ref.stream->Write("Z", 1, nullptr), S_OK);
        // Shared for reading while it is written.
        EXPECT_EQ(ReadBytes(path), "abXYeZ");
    }
    // Released: nobody holds the file any more.
    EXPECT_TRUE(DeleteFileW(path.c_str()));
}

TEST(FileStream, AnswersEachOperationAsItsStateAllows)
{
    TempFolder folder;
    const std::wstring path = folder.File(L"out.bin");
    StreamRef ref;
    IStream* stream = ref.stream;
    char buffer[4] = {};
    // Starts at a value no write here could give, so that the 0 below must come from the stream.
    ULONG done = 99;
    EXPECT_EQ(stream->Write("x", 1, &done), E_UNEXPECTED) << "no file yet";
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(ref.stream->CreateForWrite(nullptr), E_INVALIDARG);
    ASSERT_EQ(ref.stream->CreateForWrite(path.c_str()), S_OK);
    // A stream takes one file at a time. The refusal comes before anything is created, and the
    // first file stays open for the calls that follow.
    EXPECT_EQ(ref.stream->CreateForWrite(folder.File(L"second.bin").c_str()), E_INVALIDARG);
    EXPECT_FALSE(FileExists(folder.File(L"second.bin")));
    EXPECT_EQ(stream->Read(buffer, 4, &done), E_ACCESSDENIED) << "opened for writing only";
    EXPECT_EQ(stream->Write("x", 0, &done), S_FALSE);

    STATSTG stat{};
    // A marker: Stat must leave the caller's structure as it was when it refuses.
    stat.cbSize.QuadPart = 1234;
    EXPECT_EQ(stream->Stat(&stat, 0), E_NOTIMPL);
    EXPECT_EQ(stat.cbSize.QuadPart, 1234u);
    IStream* clone = nullptr;
    EXPECT_EQ(stream->Clone(&clone), E_NOTIMPL);
    ULARGE_INTEGER size{};
    EXPECT_EQ(stream->SetSize(size), E_NOTIMPL);

    // Not null at first, to show that a refused QueryInterface clears the pointer, as COM demands.
    // The stream answers for IUnknown but not for ISequentialStream, although IStream derives from
    // it.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(stream->QueryInterface(IID_ISequentialStream, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    IUnknown* unknown = nullptr;
    ASSERT_EQ(stream->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    // The count left is the one StreamRef holds, so QueryInterface added exactly one.
    EXPECT_EQ(unknown->Release(), 1u);

    // Flags are checked before the file is closed: the write after this refusal still succeeds.
    EXPECT_EQ(stream->Commit(1), E_INVALIDARG);
    EXPECT_EQ(stream->Write("ab", 2, nullptr), S_OK);
    EXPECT_EQ(stream->Commit(0), S_OK);
    EXPECT_TRUE(DeleteFileW(path.c_str())) << "Commit closed the file";
    // After Commit the stream is as it was before it had a file. A second Commit(0) does no harm,
    // but flags are refused in this state too.
    EXPECT_EQ(stream->Write("x", 1, &done), E_UNEXPECTED);
    EXPECT_EQ(stream->Commit(0), S_OK);
    EXPECT_EQ(stream->Commit(1), E_INVALIDARG);
}

// Whole folders are missing from the path, not just the file, hence "path not found";
// CreateForWrite passes the system's error on as an HRESULT.
TEST(FileStream, AFileThatCannotBeCreatedGivesTheSystemsReason)
{
    StreamRef ref;
    EXPECT_EQ(ref.stream->CreateForWrite(L"Z:\\no such folder\\at all\\x.bin"),
              HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
}
