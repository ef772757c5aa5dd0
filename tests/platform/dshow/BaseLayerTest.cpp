// The layer's building blocks on their own: media types and the memory
// allocator with its limits and its life across decommit.
#include <gtest/gtest.h>

#include "platform/dshow/MediaType.h"
#include "platform/dshow/MemAllocator.h"
#include "platform/ui/ComPtr.h"

namespace {

using tamo::ui::ComPtr;

// A media type owns the block that holds its format. A copy therefore needs a block of its own, or
// both destructors would free the same memory.
TEST(DShowMediaType, CopiesOwnFormatBlocksAndRefuseOversizedOnes)
{
    CMediaType original(&MEDIATYPE_Video);
    VIDEOINFOHEADER info = {};
    info.bmiHeader.biWidth = 320;
    ASSERT_TRUE(original.SetFormat(reinterpret_cast<BYTE*>(&info), sizeof info));
    original.SetFormatType(&FORMAT_VideoInfo);

    CMediaType copy(original);
    // Equality looks at the contents of the format blocks; the next check shows that the blocks
    // themselves are separate.
    EXPECT_TRUE(copy == original);
    EXPECT_NE(copy.Format(), original.Format());
    AM_MEDIA_TYPE* handedOut = CreateMediaType(&copy);
    ASSERT_NE(handedOut, nullptr);
    EXPECT_EQ(handedOut->cbFormat, sizeof info);
    DeleteMediaType(handedOut);

    // A plain struct copy that borrows the original's format pointer, so it must not be freed.
    // Only the size is false, and the copy has to be refused before that many bytes are read.
    AM_MEDIA_TYPE bogus = original;
    bogus.cbFormat = kMaxFormatBytes + 1;
    AM_MEDIA_TYPE target = {};
    EXPECT_EQ(CopyMediaType(&target, &bogus), E_INVALIDARG);
    EXPECT_EQ(target.pbFormat, nullptr);
    EXPECT_FALSE(copy.AllocFormatBuffer(kMaxFormatBytes + 1));

    CMediaType partial;
    partial.SetType(&MEDIATYPE_Video);
    // A field that is not set acts as a wildcard. With only the major type given, the original
    // matches; once a subtype is asked for that the original does not have, it no longer does.
    EXPECT_TRUE(partial.IsPartiallySpecified());
    EXPECT_TRUE(original.MatchesPartial(&partial));
    partial.SetSubtype(&MEDIASUBTYPE_RGB24);
    EXPECT_FALSE(original.MatchesPartial(&partial));
}

// The query adds the reference that the returned pointer owns, so releasing that pointer lets go
// of the allocator.
ComPtr<IMemAllocator> NewAllocator()
{
    HRESULT hr = S_OK;
    CUnknown* object = CMemAllocator::CreateInstance(nullptr, &hr);
    ComPtr<IMemAllocator> allocator;
    object->NonDelegatingQueryInterface(IID_IMemAllocator,
                                        reinterpret_cast<void**>(allocator.ReleaseAndGetAddressOf()));
    return allocator;
}

TEST(DShowMemAllocator, RefusesPropertiesPastItsLimits)
{
    struct Case {
        ALLOCATOR_PROPERTIES request;
        HRESULT setResult;
        HRESULT commitResult;
    };
    // The fields are count, size, alignment and prefix. An alignment of 3 is no power of two.
    // Refused properties are not stored, so Commit then finds no size. Too many buffers, or 64 of
    // 16 MiB (1 GiB in all), pass SetProperties and fail only in Commit.
    const Case cases[] = {
        {{2, 1000, 1, 0}, S_OK, S_OK},
        {{2, 1000, 3, 0}, VFW_E_BADALIGN, VFW_E_SIZENOTSET},
        {{2, 0x7fffffff, 1, 0}, E_OUTOFMEMORY, VFW_E_SIZENOTSET},
        {{kMaxAllocatorBuffers + 1, 16, 1, 0}, S_OK, E_OUTOFMEMORY},
        {{64, 16 << 20, 1, 0}, S_OK, E_OUTOFMEMORY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.cBuffers);
        auto allocator = NewAllocator();
        ALLOCATOR_PROPERTIES request = c.request;
        ALLOCATOR_PROPERTIES actual = {};
        EXPECT_EQ(allocator->SetProperties(&request, &actual), c.setResult);
        EXPECT_EQ(allocator->Commit(), c.commitResult);
        allocator->Decommit();
    }
}

// Borrowed pointers to objects of the test that starts the thread; they must stay valid until the
// thread has ended.
struct Waiter {
    IMemAllocator* allocator;
    HRESULT* result;
};

DWORD WINAPI WaitForBuffer(LPVOID context)
{
    auto* waiter = static_cast<Waiter*>(context);
    IMediaSample* got = nullptr;
    *waiter->result = waiter->allocator->GetBuffer(&got, nullptr, nullptr, 0);
    // Without the no-wait flag the call blocks until a sample is free or the allocator is
    // decommitted; in the second case there is nothing to release.
    if (got)
        got->Release();
    return 0;
}

TEST(DShowMemAllocator, SamplesComeBackAfterDecommitAndWaitersWake)
{
    auto allocator = NewAllocator();
    // One buffer only, so that a single outstanding sample makes the next request wait or fail.
    ALLOCATOR_PROPERTIES request = {1, 64, 16, 8};
    ALLOCATOR_PROPERTIES actual = {};
    ASSERT_EQ(allocator->SetProperties(&request, &actual), S_OK);
    // With a prefix of 8, the requested 64 bytes would make 72, which is no multiple of 16. A size
    // of 72 makes 80 and leaves the remainder 8 that is checked here.
    EXPECT_EQ(actual.cbBuffer % 16, (16 - 8) % 16) << "prefix plus buffer is a whole number of alignments";
    IMediaSample* sample = nullptr;
    EXPECT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
    ASSERT_EQ(allocator->Commit(), S_OK);
    ASSERT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // The block is aligned at its prefix, so the data itself begins 8 bytes past a multiple of 16.
    EXPECT_EQ(reinterpret_cast<UINT_PTR>(data - 8) % 16, 0u) << "the prefix lies before the data";

    IMediaSample* second = nullptr;
    EXPECT_EQ(allocator->GetBuffer(&second, nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_TIMEOUT);

    // A waiter is woken by Decommit and told so.
    HRESULT waited = S_OK;
    Waiter waiter = {allocator.Get(), &waited};
    HANDLE thread = CreateThread(nullptr, 0, WaitForBuffer, &waiter, 0, nullptr);
    // Gives the waiter time to block; were it late, it would see the decommit all the same.
    Sleep(50);
    // Succeeds while a sample is still out; it does not wait for that sample to come back.
    ASSERT_EQ(allocator->Decommit(), S_OK);
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    CloseHandle(thread);
    EXPECT_EQ(waited, VFW_E_NOT_COMMITTED);

    // The outstanding sample still works and goes back without harm.
    EXPECT_EQ(sample->SetActualDataLength(actual.cbBuffer), S_OK);
    // The limit is the size the allocator granted, not the 64 bytes requested.
    EXPECT_EQ(sample->SetActualDataLength(actual.cbBuffer + 1), VFW_E_BUFFER_OVERFLOW);
    // Hands the only buffer back after the decommit; the GetBuffer call after the next Commit
    // needs it to be free.
    sample->Release();
    ASSERT_EQ(allocator->Commit(), S_OK);
    ASSERT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
    REFERENCE_TIME start = 0;
    REFERENCE_TIME end = 0;
    EXPECT_EQ(sample->GetTime(&start, &end), VFW_E_SAMPLE_TIME_NOT_SET) << "times are reset between uses";
    sample->Release();
    allocator->Decommit();
}

}  // namespace
