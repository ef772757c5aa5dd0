// Peak heap use while reading forged board files: counts and lengths that
// claim far more than the file holds must cost no more than the bytes that
// are really there. This program counts every allocation of its own.
#include <atomic>
#include <cstdlib>
#include <new>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "board/model/BoardDocument.h"
#include "tests/board/model/ModelTestSupport.h"

namespace {

std::atomic<size_t> g_liveBytes{0};
std::atomic<size_t> g_peakBytes{0};
constexpr size_t kHeaderBytes = 16;  // keeps the block aligned for any type

void* CountedAlloc(size_t size)
{
    auto* block = static_cast<char*>(std::malloc(size + kHeaderBytes));
    if (block == nullptr)
        return nullptr;
    *reinterpret_cast<size_t*>(block) = size;
    const size_t live = g_liveBytes.fetch_add(size) + size;
    size_t peak = g_peakBytes.load();
    while (live > peak && !g_peakBytes.compare_exchange_weak(peak, live)) {
    }
    return block + kHeaderBytes;
}

void CountedFree(void* pointer)
{
    if (pointer == nullptr)
        return;
    char* block = static_cast<char*>(pointer) - kHeaderBytes;
    g_liveBytes.fetch_sub(*reinterpret_cast<size_t*>(block));
    std::free(block);
}

}  // namespace

void* operator new(size_t size)
{
    if (void* p = CountedAlloc(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size)
{
    return operator new(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return CountedAlloc(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return CountedAlloc(size);
}
void operator delete(void* p) noexcept
{
    CountedFree(p);
}
void operator delete[](void* p) noexcept
{
    CountedFree(p);
}
void operator delete(void* p, size_t) noexcept
{
    CountedFree(p);
}
void operator delete[](void* p, size_t) noexcept
{
    CountedFree(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    CountedFree(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    CountedFree(p);
}

namespace {

using boardtest::Bytes;
using modeltest::Deflate;

// What reading one forged board costs above what was in use before.
size_t PeakBytesOfLoad(const std::string& content)
{
    BoardDocument board;
    board.Clear();
    const std::string file = Deflate(content);
    std::istringstream in(file);
    const size_t before = g_liveBytes.load();
    g_peakBytes = before;
    try {
        board.Load(in);
    } catch (const CApException&) {
    }
    return g_peakBytes.load() - before;
}

std::string DocumentHead(uint32_t pageCount)
{
    return Bytes([&](TaggedStream& s) {
        WriteTag(s, StreamTag::Document);
        WriteTaggedWString(s, L"");
        WriteTaggedWString(s, L"");
        WriteTaggedUInt(s, pageCount);
    });
}

// A page up to its picture record.
std::string PageHead()
{
    return Bytes([](TaggedStream& s) {
        WriteTag(s, StreamTag::Page);
        WriteTaggedWString(s, L"p");
        WriteTaggedWString(s, L"");
        WriteTaggedUInt(s, 0);
        WriteTaggedInt(s, 100);
        WriteTaggedInt(s, 100);
        WriteTaggedInt(s, 0);
        WriteTaggedInt(s, 0);
        WriteTaggedInt(s, 1);
        WriteTag(s, StreamTag::Picture);
    });
}

std::string NoPicture()
{
    return Bytes([](TaggedStream& s) { WriteTaggedString(s, ""); });
}

std::string Elements(uint32_t count)
{
    return Bytes([&](TaggedStream& s) {
        WriteTag(s, StreamTag::Collection);
        WriteTaggedUInt(s, count);
    });
}

std::string HandwriteHead(uint32_t strokes)
{
    return Bytes([&](TaggedStream& s) {
        WriteTaggedString(s, "handwrite");
        WriteTag(s, StreamTag::Element);
        WriteTaggedString(s, "brushpen");
        WriteTag(s, StreamTag::Pen);
        WriteTaggedUInt(s, 0xFF);
        WriteTaggedInt(s, 3);
        WriteTaggedUInt(s, 77);
        WriteTaggedUInt(s, strokes);
        WriteTaggedStroke(s, HandwriteStroke(1, {1, 2, 3}, {4, 5, 6}, kStrokeFirst));
    });
}

// Stored picture data whose decimal count claims `claimed` bytes while only
// a few follow.
std::string PictureClaiming(size_t claimed)
{
    const std::string stored = Deflate(std::to_string(claimed) + "PIC 10 10\n");
    return Bytes([&](TaggedStream& s) { WriteTaggedString(s, stored); });
}

TEST(PeakMemoryTest, ForgedCountsAndLengthsCostOnlyTheBytesThatArrive)
{
    modeltest::TestDecoderScope decoder;
    const std::string page = PageHead() + NoPicture() + Elements(0);
    const struct {
        const char* what;
        std::string content;
    } cases[] = {
        {"four billion pages", DocumentHead(0xFFFFFFFF) + page + page},
        {"four billion elements",
         DocumentHead(1) + PageHead() + NoPicture() + Elements(0xFFFFFFFF) + HandwriteHead(1)},
        {"four billion strokes",
         DocumentHead(1) + PageHead() + NoPicture() + Elements(1) + HandwriteHead(0xFFFFFFFF)},
        {"page name of 16 M characters",
         DocumentHead(1) + boardtest::Hex({148, 0, 17, 0, 0, 0, 0, 1, 'x', 0})},
        {"picture record of 16 MiB",
         DocumentHead(1) + PageHead() + boardtest::Hex({16, 0, 0, 0, 0, 1, 'x', 'y'})},
        {"picture file of 60 MiB",
         DocumentHead(1) + PageHead() + PictureClaiming(60u << 20) + Elements(0) + page},
    };
    // Pages, elements and buffers of a small board; far below any claim.
    constexpr size_t kBudgetBytes = 2u << 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_LT(PeakBytesOfLoad(c.content), kBudgetBytes);
    }
}

}  // namespace
