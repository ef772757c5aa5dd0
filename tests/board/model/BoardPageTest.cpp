/*
 * Checks a board page through its public calls: the values a new page takes, its size rules,
 * background pictures, the change callback, undo steps and the tagged stream form. The fixture
 * installs fixed page defaults and the test picture decoder, so pages are created inside the test
 * bodies, after both are in place. PageBytes and ReadPage turn a page into bytes and back, which
 * lets a test compare whole pages as strings. Tests that look at recorder events create a
 * RecordingEventWriter first, because it is the current recorder only while it lives.
 */
#include "board/model/BoardPage.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "board/model/PageDefaults.h"
#include "board/stream/ApErrorCodes.h"
#include "tests/board/model/ModelTestSupport.h"

using namespace modeltest;
using boardtest::CatchAp;

namespace {

class BoardPageTest : public ::testing::Test {
protected:
    BoardPageTest()
    {
        SetPageDefaultsSource([] {
            PageDefaults d;
            d.pageName = L"Seite";
            d.pageColor = 0x123456;
            d.boardWidth = 1280;
            d.boardHeight = 720;
            return d;
        });
    }
    // The source is shared by the whole process, so it is taken out again; otherwise later tests
    // would still get these values.
    ~BoardPageTest() override { SetPageDefaultsSource(nullptr); }

    TestDecoderScope m_decoder;
};

std::string PageBytes(const BoardPage& page)
{
    return boardtest::Bytes([&](TaggedStream& s) { WriteTaggedPage(s, page); });
}

RefPtr<BoardPage> ReadPage(const std::string& bytes)
{
    RefPtr<BoardPage> page = MakeRef<BoardPage>();
    // ReadTaggedPage returns a reference, and the lambda hands on its address.
    boardtest::ReadFrom(bytes, [&](TaggedStream& s) { return &ReadTaggedPage(s, *page); });
    return page;
}

TEST_F(BoardPageTest, NewPageTakesTheSettingsDefaults)
{
    RefPtr<BoardPage> page = MakeRef<BoardPage>();
    EXPECT_EQ(page->GetName(), L"Seite");
    EXPECT_EQ(page->GetBackgroundColor(), 0x123456u);
    // Alpha, scroll and the reserved value are not among the fields the fixture sets.
    EXPECT_EQ(page->GetAlpha(), 255);
    EXPECT_EQ(page->StoredWidth(), 1280);
    EXPECT_EQ(page->StoredHeight(), 720);
    EXPECT_EQ(page->ScrollX(), 0);
    EXPECT_EQ(page->ScrollY(), 0);
    EXPECT_EQ(page->GetReservedValue(), 1);
    EXPECT_TRUE(page->Elements().Elements().empty());
    EXPECT_FALSE(page->CanUndo());
    EXPECT_FALSE(page->IsModified());
    EXPECT_TRUE(page->Picture().IsEmpty());
}

TEST_F(BoardPageTest, ZeroSizeBecomesTheBoardSizeAndStays)
{
    RefPtr<BoardPage> page = MakeRef<BoardPage>();
    page->Reset(0, 0);
    int32_t w = 0, h = 0;
    page->GetSize(w, h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(1280, 720));
    // With the fixture's source gone, the same answer has to come from the page itself: the board
    // size was stored in it and is not looked up again.
    SetPageDefaultsSource(nullptr);
    page->GetSize(w, h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(1280, 720));
    EXPECT_EQ(page->StoredWidth(), 1280);
}

TEST_F(BoardPageTest, BackgroundPictureSetsTheSizeThenTellsBothCallbacks)
{
    RefPtr<BoardPage> page = MakeRef<BoardPage>();
    std::vector<std::string> calls;
    page->SetSizeCallback(
        [&](int32_t w, int32_t h) { calls.push_back(std::to_string(w) + "x" + std::to_string(h)); });
    // Asking IsModified inside the callback records whether the flag was already set at the moment
    // of the call.
    page->SetChangeCallback([&] { calls.push_back(page->IsModified() ? "changed, modified" : "changed"); });
    page->LoadBackgroundBytes(PictureFile(640, 480, 2000));
    int32_t w = 0, h = 0;
    page->GetSize(w, h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(640, 480));
    EXPECT_EQ(calls, (std::vector<std::string>{"640x480", "changed, modified"}));
}

TEST_F(BoardPageTest, BackgroundThatIsNoPictureChangesNothing)
{
    RefPtr<BoardPage> page = MakeRef<BoardPage>();
    page->LoadBackgroundBytes(PictureFile(200, 100));
    const std::string before = PageBytes(*page);
    int changes = 0;
    page->SetChangeCallback([&] { ++changes; });
    // The load above set the flag, so it is cleared here; otherwise the last check could not tell
    // a failed load from the good one.
    page->ClearModified();

    // The test decoder accepts only "WMF" or "PIC" with two numbers, so it turns this down.
    EXPECT_EQ(CatchAp([&] { page->LoadBackgroundBytes("GIF89a not really"); }).code, kErrInvalidImageFormat);
    EXPECT_EQ(
        CatchAp([&] { page->LoadBackground(std::string(TAMO_TEST_OUTPUT) + "/no-such-picture.bmp"); }).code,
        kErrInvalidImageFormat);
    // The decoder reads this header without complaint. The refusal comes from the size: a side of
    // 20000 is over the 16384 a page may have.
    EXPECT_EQ(CatchAp([&] { page->LoadBackgroundBytes(PictureFile(20000, 10)); }).code,
              kErrInvalidImageFormat);
    EXPECT_EQ(PageBytes(*page), before);
    EXPECT_EQ(page->StoredWidth(), 200);
    EXPECT_EQ(page->Picture().GetWidth(), 200);
    // TestPictureDecoder::Load frees its picture before it reads the new bytes. Trying a bad file
    // on the decoder in use would therefore leave it unloaded.
    EXPECT_TRUE(page->Picture().Decoder()->IsLoaded()) << "the picture on show stays";
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(page->IsModified());
}

TEST_F(BoardPageTest, EveryChangeSetsModifiedBeforeTheCallbackRuns)
{
    RecordingEventWriter recorder;
    RefPtr<BoardPage> page = MakeRef<BoardPage>();
    int seenModified = 0;
    // The callback clears the flag each time, so every count needs a flag that was set anew before
    // the call.
    page->SetChangeCallback([&] {
        if (page->IsModified())
            ++seenModified;
        page->ClearModified();
    });
    auto line = Line({0, 0, 0}, {10, 10, 0});
    std::vector<RefPtr<IDrawElem>> removed;
    page->AddElement(line);
    page->RemoveHit({-500, -500, 1, 1}, removed);
    page->Undo(nullptr);
    page->Undo(nullptr);
    page->Undo(nullptr);  // nothing left: still a change
    page->EraseAll();
    // One add, one erase that hits nothing, three undos and one erase of everything make six. The
    // third undo finds no step left, as only the add and the missed erase were recorded.
    EXPECT_EQ(seenModified, 6);
}

TEST_F(BoardPageTest, ErasingTellsTheRecorderWhatWentEvenWhenNothingDid)
{
    RecordingEventWriter recorder;
    RefPtr<BoardPage> page = MakeRef<BoardPage>();
    auto a = Line({0, 0, 0}, {10, 10, 0});
    auto b = Rect({100, 100, 0}, {140, 150, 0});
    page->AddElement(a);
    page->AddElement(b);
    EXPECT_TRUE(recorder.log.empty()) << "adding is reported by the caller";

    std::vector<RefPtr<IDrawElem>> removed;
    page->RemoveHit({-500, -500, 1, 1}, removed);
    // (5, 5) lies on the line from (0, 0) to (10, 10), so this takes a and leaves only b for
    // EraseAll.
    page->RemoveHit({5, 5, 1, 1}, removed);
    page->EraseAll();
    // Each erase gives one "removed" entry and one flush. The miss gives "removed" without any
    // ids.
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"removed", "flush", "removed " + Id(a), "flush",
                                                      "removed " + Id(b), "flush"}));
    // Two adds, the miss, the hit and the erase of everything are one step each.
    EXPECT_EQ(page->Elements().UndoDepth(), 5u);
}

TEST_F(BoardPageTest, BodyKeepsEveryFieldAndReadsUnmodified)
{
    RefPtr<BoardPage> page = MakeRef<BoardPage>();
    // The emoji lies outside the basic plane, so it takes two units where wchar_t has 16 bits and
    // one where it has 32.
    page->SetName(L"Chapter \u00e9\U0001F600");
    page->SetBackgroundColor(0x00ABCDEF);
    page->SetScroll(-40, 1234);
    page->LoadBackgroundBytes(PictureFile(800, 600, 5000));
    for (const auto& e : EveryKind(3, 4))
        page->AddElement(e);

    // Reserved text and value are not made by the program: forge them.
    std::string bytes = PageBytes(*page);
    RefPtr<BoardPage> read = ReadPage(bytes);
    // Writing the page again and comparing the bytes also covers stored fields that no getter
    // below asks for.
    EXPECT_EQ(PageBytes(*read), bytes);
    EXPECT_FALSE(read->IsModified());
    EXPECT_FALSE(read->CanUndo());
    EXPECT_EQ(read->GetName(), page->GetName());
    EXPECT_EQ(read->GetBackgroundColor(), 0x00ABCDEFu);
    EXPECT_EQ(read->ScrollX(), -40);
    EXPECT_EQ(read->ScrollY(), 1234);
    EXPECT_EQ(read->Picture().GetWidth(), 800);
    EXPECT_EQ(read->Elements().Elements().size(), 7u);
}

TEST_F(BoardPageTest, PageWithoutPictureWritesAnEmptyPictureRecord)
{
    RefPtr<BoardPage> page = MakeRef<BoardPage>();
    const std::string bytes = PageBytes(*page);
    // BodyWithSize writes the same sequence with named calls: picture tag, empty string,
    // collection tag. Ending the pattern with the collection tag shows that nothing stands between
    // the empty picture and the elements.
    EXPECT_NE(bytes.find(boardtest::Hex({0xA3, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 177, 0})),
              std::string::npos);
}

// A page body with the given stored size, everything else default.
std::string BodyWithSize(int32_t width, int32_t height)
{
    // The order of these writes is the stored order of a page. Accepted cases are written back and
    // compared byte for byte, so a change to WriteTaggedPage must be made here too.
    return boardtest::Bytes([&](TaggedStream& s) {
        WriteTag(s, StreamTag::Page);
        WriteTaggedWString(s, L"p");
        WriteTaggedWString(s, L"reserved");
        WriteTaggedUInt(s, 7);
        WriteTaggedInt(s, width);
        WriteTaggedInt(s, height);
        WriteTaggedInt(s, 0);
        WriteTaggedInt(s, 0);
        WriteTaggedInt(s, 42);
        WriteTag(s, StreamTag::Picture);
        WriteTaggedString(s, "");
        WriteTag(s, StreamTag::Collection);
        WriteTaggedUInt(s, 0);
    });
}

TEST_F(BoardPageTest, StoredSizesBeyondThePageLimitsAreRefused)
{
    // A side may be at most 16384 and the area at most 16384 * 4096 = 67108864. 8193 x 8192 has
    // short sides but an area of 67117056, so it is refused. INT32_MIN x 0 has no area, so only a
    // check of the side itself catches it.
    const struct {
        int32_t width;
        int32_t height;
        bool accepted;
    } cases[] = {
        {0, 0, true},          {16384, 4096, true},   {4096, 16384, true}, {16385, 1, false},
        {1, 16385, false},     {8193, 8192, false},   {-1, 10, false},     {10, -1, false},
        {INT32_MAX, 1, false}, {INT32_MIN, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::string bytes = BodyWithSize(c.width, c.height);
        if (c.accepted) {
            RefPtr<BoardPage> page = ReadPage(bytes);
            // For 0 x 0 the stored size is still 0 after reading. The board size is not filled in
            // here, or the bytes written back would differ.
            EXPECT_EQ(page->StoredWidth(), c.width);
            EXPECT_EQ(page->GetReservedText(), L"reserved");
            EXPECT_EQ(page->GetReservedValue(), 42);
            EXPECT_EQ(PageBytes(*page), bytes);
        } else {
            EXPECT_EQ(CatchAp([&] { ReadPage(bytes); }).code, kErrInvalidBoardFile);
        }
    }
}

}  // namespace
