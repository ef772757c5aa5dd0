// Peak heap use while reading forged board files: counts and lengths that
// claim far more than the file holds must cost no more than the bytes that
// are really there. This program counts every allocation of its own.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "board/model/BoardDocument.h"
#include "board/stream/ApErrorCodes.h"
#include "tests/board/PictureTestSupport.h"
#include "tests/board/model/ModelTestSupport.h"

namespace {

std::atomic<size_t> g_liveBytes{0};
std::atomic<size_t> g_peakBytes{0};
std::atomic<size_t> g_largeBlocks{0};  // blocks of kLargeBlockBytes or more
constexpr size_t kLargeBlockBytes = 1024;
// Allocations that would take the live total above this fail, as they
// would on a machine (or a 32-bit address space) that is out of memory.
std::atomic<size_t> g_failAboveBytes{SIZE_MAX};
constexpr size_t kHeaderBytes = 16;  // keeps the block aligned for any type

void* CountedAlloc(size_t size)
{
    if (size > g_failAboveBytes.load() - std::min(g_liveBytes.load(), g_failAboveBytes.load()))
        return nullptr;
    auto* block = static_cast<char*>(std::malloc(size + kHeaderBytes));
    if (block == nullptr)
        return nullptr;
    *reinterpret_cast<size_t*>(block) = size;
    if (size >= kLargeBlockBytes)
        ++g_largeBlocks;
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

// A handwriting element with no strokes: the smallest record that makes an
// object of its own on reading.
std::string EmptyHandwrite()
{
    return Bytes([](TaggedStream& s) {
        WriteTaggedString(s, "handwrite");
        WriteTag(s, StreamTag::Element);
        WriteTaggedString(s, "brushpen");
        WriteTag(s, StreamTag::Pen);
        WriteTaggedUInt(s, 0xFF);
        WriteTaggedInt(s, 3);
        WriteTaggedUInt(s, 77);
        WriteTaggedUInt(s, 0);
    });
}

std::string Stroke()
{
    return Bytes([](TaggedStream& s) {
        WriteTaggedStroke(s, HandwriteStroke(1, {1, 2, 3}, {4, 5, 6}, kStrokeMiddle));
    });
}

// A whole board of `pageCount` pages, each holding `elementsPerPage` copies
// of `element`, then the window page.
std::string BoardOf(uint32_t pageCount, uint32_t elementsPerPage, const std::string& element)
{
    std::string page = PageHead() + NoPicture() + Elements(elementsPerPage);
    page.reserve(page.size() + size_t{elementsPerPage} * element.size());
    for (uint32_t i = 0; i < elementsPerPage; ++i)
        page += element;
    std::string content = DocumentHead(pageCount);
    for (uint32_t i = 0; i < pageCount; ++i)
        content += page;
    return content + PageHead() + NoPicture() + Elements(0);
}

// A board with one page of one element, loaded before each case: whatever
// a failed open does, this must still be there.
void LoadSmallBoard(BoardDocument& board)
{
    const std::string file = Deflate(BoardOf(1, 1, EmptyHandwrite()));
    std::istringstream in(file);
    board.Load(in);
    ASSERT_EQ(board.GetPageCount(), 1);
    ASSERT_EQ(board.GetPage(0)->Elements().Elements().size(), 1u);
}

void ExpectSmallBoard(const BoardDocument& board)
{
    ASSERT_EQ(board.GetPageCount(), 1);
    EXPECT_EQ(board.GetPage(0)->Elements().Elements().size(), 1u);
}

// The picture record of a page that holds `file`.
std::string PictureOf(const std::string& file)
{
    const std::string stored = picturetest::StoredPicture(file);
    return Bytes([&](TaggedStream& s) { WriteTaggedString(s, stored); });
}

// A board of `pageCount` pages with the picture record and no elements,
// then the window page.
std::string PicturePages(uint32_t pageCount, const std::string& picture)
{
    std::string content = DocumentHead(pageCount);
    for (uint32_t i = 0; i < pageCount; ++i)
        content += PageHead() + picture + Elements(0);
    return content + PageHead() + NoPicture() + Elements(0);
}

// What an open of `content` over a small board costs above what was in use
// before, and the error it ended with (0 when it opened).
struct OpenCost {
    size_t peakBytes = 0;
    int32_t error = 0;
    std::string text;
};

OpenCost OpenOverSmallBoard(const std::string& content, const BoardOpenLimits& limits = BoardOpenLimits())
{
    BoardDocument board;
    board.Clear();
    LoadSmallBoard(board);
    const std::string file = Deflate(content);
    std::istringstream in(file);
    OpenCost cost;
    const size_t before = g_liveBytes.load();
    g_peakBytes = before;
    try {
        board.Load(in, limits);
    } catch (const CApException& e) {
        cost.error = e.code;
        cost.text = e.what();
        ExpectSmallBoard(board);
    }
    cost.peakBytes = g_peakBytes.load() - before;
    return cost;
}

// A picture is decoded to 4 bytes a pixel and kept as long as the board is
// open. One whose header states more than a page takes (16384 by 16384 is
// 1 GiB of pixels) fails the open before its pixels take room, however few
// bytes the file holds.
TEST(PeakMemoryTest, APictureStatingMoreThanAPageFailsBeforeItIsDecoded)
{
    picturetest::KitDecoderScope decoder;
    constexpr size_t kDataBytes = 17000;  // enough for the kit to believe the size
    const struct {
        const char* what;
        std::string file;
    } cases[] = {
        {"PNG of 16384 x 16384", picturetest::PngStating(16384, 16384, kDataBytes)},
        {"PNG of 16384 x 4097 (one row beyond 64 M pixels)",
         picturetest::PngStating(16384, 4097, kDataBytes)},
        {"PNG of 16385 x 1 (one pixel beyond a side)", picturetest::PngStating(16385, 1, kDataBytes)},
        {"JPEG of 16384 x 16384", picturetest::JpegStating(16384, 16384, kDataBytes)},
    };
    constexpr size_t kBudgetBytes = 2u << 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.file.empty());
        picturetest::KitPictureDecoder::loads = 0;
        const OpenCost cost = OpenOverSmallBoard(DocumentHead(1) + PageHead() + PictureOf(c.file) +
                                                 Elements(0) + PageHead() + NoPicture() + Elements(0));
        EXPECT_EQ(cost.error, kErrInvalidBoardFile) << "the board opened";
        EXPECT_NE(cost.text.find("picture"), std::string::npos) << cost.text;
        EXPECT_LT(cost.peakBytes, kBudgetBytes);
        EXPECT_EQ(picturetest::KitPictureDecoder::loads, 0);
    }
}

// Pictures within a page's limits still add up: many pages of small files
// that each state a large picture fail once their pixels pass the open's
// bound, before the next one is decoded.
TEST(PeakMemoryTest, PicturesBeyondTheirBoundTogetherFailBeforeTheNextIsDecoded)
{
    picturetest::KitDecoderScope decoder;
    const std::string picture = PictureOf(picturetest::Png(256, 256));
    constexpr size_t kPictureBytes = 256 * 256 * 4;
    BoardOpenLimits limits;
    limits.pictureBytes = 3 * kPictureBytes;
    const struct {
        const char* what;
        uint32_t pages;
        int32_t error;
    } cases[] = {
        {"as many as the bound holds", 3, 0},
        {"one more", 4, kErrInvalidBoardFile},
        {"a thousand more", 1003, kErrInvalidBoardFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        picturetest::KitPictureDecoder::loads = 0;
        const OpenCost cost = OpenOverSmallBoard(PicturePages(c.pages, picture), limits);
        EXPECT_EQ(cost.error, c.error) << cost.text;
        EXPECT_LE(picturetest::KitPictureDecoder::loads, 3);
        EXPECT_LT(cost.peakBytes, 3 * kPictureBytes + (size_t{2} << 20));
    }
    // A format whose header states no size here is paid once decoded.
    modeltest::TestDecoderScope testDecoder;
    const std::string unstated = PictureOf(modeltest::PictureFile(256, 256));
    EXPECT_EQ(OpenOverSmallBoard(PicturePages(3, unstated), limits).error, 0);
    EXPECT_EQ(OpenOverSmallBoard(PicturePages(4, unstated), limits).error, kErrInvalidBoardFile);
}

// The page count is checked before the first page: a file that holds more
// pages than an open may make fails without making them.
TEST(PeakMemoryTest, APageCountBeyondTheBoundFailsBeforeThePages)
{
    constexpr uint32_t kPages = BoardOpenLimits::kMaxPages + 1;
    const OpenCost cost = OpenOverSmallBoard(BoardOf(kPages, 0, ""));
    EXPECT_EQ(cost.error, kErrInvalidBoardFile) << "the board opened";
    EXPECT_NE(cost.text.find("pages"), std::string::npos) << cost.text;
    EXPECT_LT(cost.peakBytes, size_t{2} << 20);
}

// A page's arena takes no block for a stroke element without strokes, and a
// small one for the first few strokes, so a board of many pages of such
// elements costs about what its pages and records cost.
TEST(PeakMemoryTest, FewStrokesOnAPageTakeLittleArena)
{
    constexpr uint32_t kPages = 1024;
    const OpenCost pagesAlone = OpenOverSmallBoard(BoardOf(kPages, 0, ""));
    ASSERT_EQ(pagesAlone.error, 0) << pagesAlone.text;
    const struct {
        const char* what;
        std::string element;
        size_t maxBytesPerPage;
    } cases[] = {
        {"an element without strokes", EmptyHandwrite(), 1024},
        {"an element of one stroke", HandwriteHead(1), 2048},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const OpenCost cost = OpenOverSmallBoard(BoardOf(kPages, 1, c.element));
        ASSERT_EQ(cost.error, 0) << cost.text;
        const size_t perPageBytes =
            (cost.peakBytes - std::min(cost.peakBytes, pagesAlone.peakBytes)) / kPages;
        EXPECT_LT(perPageBytes, c.maxBytesPerPage) << "the element costs a page " << perPageBytes << " bytes";
    }
}

// Many pages full of the smallest elements: the open must cost a small
// multiple of the bytes the board really holds, not of what each element
// might grow to.
TEST(PeakMemoryTest, ManySmallElementsCostAFewTimesTheirBytes)
{
    const std::string content = BoardOf(4, 16384, EmptyHandwrite());
    BoardDocument board;
    board.Clear();
    const std::string file = Deflate(content);
    std::istringstream in(file);
    const size_t before = g_liveBytes.load();
    g_peakBytes = before;
    board.Load(in);
    const size_t peak = g_peakBytes.load() - before;
    EXPECT_EQ(board.GetPageCount(), 4);
    EXPECT_LE(peak, 4 * content.size() + (size_t{64} << 20))
        << "peak " << peak << " for " << content.size() << " inflated bytes";
}

// One handwriting element of `count` strokes, each going on from the last
// point or each apart (two points of its own).
std::string StrokeBomb(uint32_t count, bool chained)
{
    return Bytes([&](TaggedStream& s) {
        WriteTaggedString(s, "handwrite");
        WriteTag(s, StreamTag::Element);
        WriteTaggedString(s, "brushpen");
        WriteTag(s, StreamTag::Pen);
        WriteTaggedUInt(s, 0xFF);
        WriteTaggedInt(s, 3);
        WriteTaggedUInt(s, 77);
        WriteTaggedUInt(s, count);
        for (uint32_t i = 0; i < count; ++i) {
            const int32_t x = static_cast<int32_t>(i % 4000);
            const BoardPoint from{x, 7, 1};
            const BoardPoint to =
                chained ? BoardPoint{static_cast<int32_t>((i + 1) % 4000), 7, 1} : BoardPoint{x, 9, 1};
            WriteTaggedStroke(s, HandwriteStroke(1, from, to, i == 0 ? kStrokeFirst : kStrokeMiddle));
        }
    });
}

// A board that is one large element of strokes: its storage is sized from
// the declared count, so the open peaks at little more than the records it
// holds (it grew by half inside the page's arena, which keeps every old
// buffer: three times the records).
TEST(PeakMemoryTest, AStrokeBombCostsAtMostHalfAgainItsRecords)
{
    constexpr uint32_t kStrokes = 1u << 19;
    constexpr size_t kSlackBytes = size_t{4} << 20;  // pages, buffers of the inflater
    for (const bool chained : {true, false}) {
        SCOPED_TRACE(chained ? "chained" : "apart");
        // Two bytes of kind and position per segment beside its points.
        const size_t heldBytes = kStrokes * ((chained ? 1 : 2) * sizeof(BoardPoint) + 2);
        std::string file = Deflate(BoardOf(1, 1, StrokeBomb(kStrokes, chained)));
        BoardDocument board;
        board.Clear();
        std::istringstream in(std::move(file));
        const size_t before = g_liveBytes.load();
        g_peakBytes = before;
        board.Load(in);
        const size_t peak = g_peakBytes.load() - before;
        ASSERT_EQ(board.GetPage(0)->Elements().Elements().size(), 1u);
        EXPECT_LE(peak, heldBytes + heldBytes / 2 + kSlackBytes) << "peak " << peak << " for " << heldBytes;
    }
}

// A file of a few kilobytes that declares as many strokes as an open may
// hold and then ends: the room taken ahead of the records is what the rest
// of the file could fill, not what the count claims (8,388,608 segments
// would be over 100 MiB of points).
TEST(PeakMemoryTest, AShortFileDeclaringMillionsOfStrokesTakesLittleRoom)
{
    constexpr uint32_t kDeclared = 8388608;
    constexpr uint32_t kPresent = 1300;
    // Segments apart from each other, with values that deflate poorly.
    std::string element = HandwriteHead(kDeclared);
    uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int32_t>((seed >> 8) % 4000);
    };
    for (uint32_t i = 1; i < kPresent; ++i) {
        element += Bytes([&](TaggedStream& s) {
            WriteTaggedStroke(s, HandwriteStroke(1, {next(), next(), 1}, {next(), next(), 1}, kStrokeMiddle));
        });
    }
    const std::string content = DocumentHead(1) + PageHead() + NoPicture() + Elements(1) + element;
    const std::string file = Deflate(content);
    ASSERT_LT(file.size(), size_t{16} << 10) << "the forged board stays small";

    const OpenCost cost = OpenOverSmallBoard(content);
    EXPECT_NE(cost.error, 0) << "the board opened";
    EXPECT_LT(cost.peakBytes, size_t{16} << 20)
        << "peak " << cost.peakBytes << " for " << file.size() << " bytes of file";
}

// A declared count beyond what the open may still hold fails at once.
TEST(PeakMemoryTest, AStrokeCountBeyondTheBoundFailsBeforeItsRecords)
{
    BoardOpenLimits limits;
    limits.strokes = 1000;
    BoardDocument board;
    board.Clear();
    const std::string file = Deflate(BoardOf(1, 1, HandwriteHead(1001)));
    std::istringstream in(file);
    try {
        board.Load(in, limits);
        ADD_FAILURE() << "the board opened";
    } catch (const CApException& e) {
        EXPECT_EQ(e.code, kErrInvalidBoardFile);
        EXPECT_NE(std::string(e.what()).find("stroke"), std::string::npos) << e.what();
    }
}

// Opening must not make a heap block per element for its strokes: a heap
// that searches its free blocks of one size (Wine's does) then grows slower
// with every element. A page's strokes share a few large blocks instead.
TEST(PeakMemoryTest, StrokesOfAPageShareAFewBlocks)
{
    constexpr uint32_t kElements = 2000;
    constexpr uint32_t kStrokes = 60;
    std::string element = HandwriteHead(kStrokes);
    for (uint32_t i = 1; i < kStrokes; ++i)
        element += Stroke();
    const std::string file = Deflate(BoardOf(2, kElements, element));
    BoardDocument board;
    board.Clear();
    std::istringstream in(file);
    const size_t before = g_largeBlocks.load();
    board.Load(in);
    const size_t largeBlocks = g_largeBlocks.load() - before;
    ASSERT_EQ(board.GetPageCount(), 2);
    ASSERT_EQ(board.GetPage(1)->Elements().Elements().size(), kElements);
    EXPECT_LT(largeBlocks, 64u) << "blocks of " << kLargeBlockBytes << " bytes or more for " << 2 * kElements
                                << " elements";
}

// The blocks of a board that was closed serve the next one: fresh blocks
// from the system cost a page fault on every page first written, and a
// heap that gives large blocks back at once (Windows' does) would charge
// each open for them again.
TEST(PeakMemoryTest, ABoardOpenedAfterOneClosedTakesItsBlocks)
{
    constexpr uint32_t kElements = 2000;
    constexpr uint32_t kStrokes = 60;
    std::string element = HandwriteHead(kStrokes);
    for (uint32_t i = 1; i < kStrokes; ++i)
        element += Stroke();
    const std::string file = Deflate(BoardOf(2, kElements, element));
    const auto largeBlocksOfLoad = [&] {
        BoardDocument board;
        board.Clear();
        std::istringstream in(file);
        const size_t before = g_largeBlocks.load();
        board.Load(in);
        return g_largeBlocks.load() - before;
    };
    const size_t first = largeBlocksOfLoad();
    const size_t second = largeBlocksOfLoad();
    // What remains: the inflater's buffers and the board's own lists.
    EXPECT_LE(second, 4u) << "first open " << first << " blocks of " << kLargeBlockBytes << " bytes or more";
}

// Each bound of an open, and memory running out part way, fail with the
// board file error and leave the open board as it was.
TEST(PeakMemoryTest, OpenBeyondItsBoundsFailsAndKeepsTheBoard)
{
    BoardOpenLimits fewElements;
    fewElements.elements = 100;
    BoardOpenLimits fewStrokes;
    fewStrokes.strokes = 100;
    BoardOpenLimits fewBytes;
    fewBytes.inflatedBytes = 4096;
    BoardOpenLimits fewPages;
    fewPages.pages = 2;
    std::string manyStrokes = EmptyHandwrite();
    manyStrokes.resize(manyStrokes.size() - 6);  // the stroke count goes last
    manyStrokes += Bytes([](TaggedStream& s) { WriteTaggedUInt(s, 101); });
    for (int i = 0; i < 101; ++i)
        manyStrokes += Stroke();
    const struct {
        const char* what;
        std::string content;
        BoardOpenLimits limits;
        size_t failAboveBytes;
    } cases[] = {
        {"one element too many", BoardOf(1, 101, EmptyHandwrite()), fewElements, SIZE_MAX},
        {"one stroke record too many", BoardOf(1, 1, manyStrokes), fewStrokes, SIZE_MAX},
        {"more inflated bytes than allowed", BoardOf(1, 200, EmptyHandwrite()), fewBytes, SIZE_MAX},
        {"one page too many", BoardOf(3, 1, EmptyHandwrite()), fewPages, SIZE_MAX},
        {"memory runs out", BoardOf(4, 4096, EmptyHandwrite()), BoardOpenLimits(), 1u << 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BoardDocument board;
        board.Clear();
        LoadSmallBoard(board);
        const std::string file = Deflate(c.content);
        std::istringstream in(file);
        if (c.failAboveBytes != SIZE_MAX)
            g_failAboveBytes = g_liveBytes.load() + c.failAboveBytes;
        try {
            board.Load(in, c.limits);
            g_failAboveBytes = SIZE_MAX;
            ADD_FAILURE() << "the board opened";
        } catch (const CApException& e) {
            g_failAboveBytes = SIZE_MAX;
            EXPECT_EQ(e.code, kErrInvalidBoardFile) << e.what();
        }
        ExpectSmallBoard(board);
    }
}

// The bounds refuse only what lies beyond them.
TEST(PeakMemoryTest, OpenWithinItsBoundsSucceeds)
{
    BoardOpenLimits limits;
    limits.elements = 100;
    BoardDocument board;
    board.Clear();
    limits.pages = 2;
    const std::string file = Deflate(BoardOf(2, 50, EmptyHandwrite()));
    std::istringstream in(file);
    board.Load(in, limits);
    EXPECT_EQ(board.GetPageCount(), 2);
}

}  // namespace
