// Board files on disk: layout, round trips, failed opens that leave the
// board alone, and saves that never lose the previous file.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#else
#include <windows.h>
#endif

#include "board/model/BoardDocument.h"
#include "board/model/PageDefaults.h"
#include "board/stream/ApErrorCodes.h"
#include "tests/board/model/ModelTestSupport.h"

using namespace modeltest;
using boardtest::Bytes;
using boardtest::CatchAp;

namespace {

// Gives each test an empty folder named after the test, and a decoder for its whole run. Several
// tests compare FolderContent with an exact list, so a file that a save leaves behind fails them.
// The folder name is the bare test name, without the suite, so a second suite using this scheme
// must not repeat a name.
class BoardFileTest : public ::testing::Test {
protected:
    BoardFileTest()
    {
        // A folder of the test's own, so that what a save leaves behind shows.
        m_folder = std::string(TAMO_TEST_OUTPUT) + "/board-files/" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Files of an earlier run would show up in FolderContent, so they go before the folder is
        // made again.
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
    }

    std::string Path(const char* name) const { return m_folder + "/" + name; }

    // The names of the files in the test's folder, sorted.
    std::vector<std::string> FolderContent() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder))
            names.push_back(entry.path().filename().string());
        // A directory iterator gives its entries in no fixed order, so they are sorted before
        // being compared with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Loads content (uncompressed) into `document` the way Open does.
    static void LoadContent(BoardDocument& document, const std::string& content)
    {
        // Compressing here lets a test build plain content and change single bytes of it. A
        // refused load reaches the caller as the exception that Load throws.
        std::istringstream in(Deflate(content));
        document.Load(in);
    }

    // A member and not a local, so that pictures can be decoded from the constructor to the end of
    // the test body.
    TestDecoderScope m_decoder;
    std::string m_folder;
};

TEST_F(BoardFileTest, ThreePageBoardReopensAsSavedAndSavesIdentically)
{
    BoardDocument board;
    FillThreePageBoard(board);
    const std::string path = Path("three-pages.wbx");
    board.Save(path.c_str());
    EXPECT_FALSE(board.IsModified());
    EXPECT_EQ(board.GetFileName(), path);

    BoardDocument reopened;
    reopened.Open(path.c_str());
    EXPECT_EQ(reopened.GetPageCount(), 3);
    EXPECT_EQ(reopened.GetCurrentIndex(), 0);
    EXPECT_FALSE(reopened.IsModified());
    // Content gives the uncompressed bytes a board is saved as, so this one comparison covers the
    // pages, their pictures and the window page. The loop below then compares the elements as
    // objects, through Equals.
    EXPECT_EQ(Content(reopened), Content(board));
    for (int32_t i = 0; i < 3; ++i) {
        RefPtr<BoardPage> saved = board.GetPage(i);
        RefPtr<BoardPage> read = reopened.GetPage(i);
        EXPECT_EQ(read->GetName(), saved->GetName());
        ASSERT_EQ(read->Elements().Elements().size(), 7u);
        auto it = saved->Elements().Elements().begin();
        for (const auto& element : read->Elements().Elements())
            EXPECT_TRUE((*it++)->Equals(*element));
    }
    EXPECT_EQ(reopened.GetPage(1)->Picture().GetWidth(), 640);
    EXPECT_TRUE(reopened.GetPage(2)->Picture().IsEmpty());
    EXPECT_EQ(reopened.GetWindowPage()->Elements().Elements().size(), 1u);

    const std::string again = Path("three-pages-again.wbx");
    reopened.Save(again.c_str());
    // The inflated bytes are compared and not the files, so the test holds for any compression
    // that unpacks to the same content.
    EXPECT_EQ(Inflate(ReadFileBytes(again)), Inflate(ReadFileBytes(path)));
    EXPECT_EQ(Inflate(ReadFileBytes(path)), Content(board));
}

// Elements read from a file share their page's memory; undo records and
// events may keep them after the page and the board are gone.
TEST_F(BoardFileTest, ReadElementsOutliveTheirBoard)
{
    BoardDocument board;
    FillThreePageBoard(board);
    const std::string path = Path("kept.wbx");
    board.Save(path.c_str());

    // Once the block below ends, these references are what keeps the elements alive: Clear and
    // then the destructor have dropped the board's own.
    std::vector<RefPtr<IDrawElem>> kept;
    {
        BoardDocument reopened;
        reopened.Open(path.c_str());
        for (int32_t i = 0; i < reopened.GetPageCount(); ++i) {
            for (const auto& element : reopened.GetPage(i)->Elements().Elements())
                kept.push_back(element);
        }
        reopened.Clear();
    }
    std::vector<RefPtr<IDrawElem>> saved;
    for (int32_t i = 0; i < board.GetPageCount(); ++i) {
        for (const auto& element : board.GetPage(i)->Elements().Elements())
            saved.push_back(element);
    }
    ASSERT_EQ(kept.size(), saved.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        // Comparing and writing both read the elements' own data, which must not have gone with
        // the page and its memory.
        EXPECT_TRUE(saved[i]->Equals(*kept[i])) << "element " << i;
        EXPECT_EQ(Bytes([&](TaggedStream& s) { kept[i]->Write(s); }),
                  Bytes([&](TaggedStream& s) { saved[i]->Write(s); }))
            << "element " << i;
    }
}

TEST_F(BoardFileTest, ClearedBoardHasTheFixedLayout)
{
    // Fixed defaults make the expected bytes independent of any other source. 0x320 by 0x258 is
    // 800 by 600, and each size appears below with its low byte first, 0x320 as 0x20, 3.
    SetPageDefaultsSource([] {
        PageDefaults d;
        d.pageName = L"P";
        d.boardWidth = 0x320;
        d.boardHeight = 0x258;
        return d;
    });
    BoardDocument board;
    board.Clear();
    // Clear has already used the defaults, so the source can go now, before a failing check could
    // leave it set for a later test.
    SetPageDefaultsSource(nullptr);
    // The two pages of a cleared board differ in their four colour bytes alone, so one lambda
    // builds both. The window page's FE FD FF 00 is the colour 0x00FFFDFE stored low byte first.
    auto page = [](std::initializer_list<int> colour) {
        std::string body = boardtest::Hex({148, 0, 17, 0, 1, 0, 0, 0, 'P', 0, 17, 0, 0, 0, 0, 0, 6, 0});
        body += boardtest::Hex(colour);
        body +=
            boardtest::Hex({5, 0, 0x20, 3, 0, 0, 5, 0,   0x58, 2,  0, 0, 5, 0, 0, 0,   0, 0, 5, 0, 0, 0, 0,
                            0, 5, 0,    1, 0, 0, 0, 163, 0,    16, 0, 0, 0, 0, 0, 177, 0, 6, 0, 0, 0, 0, 0});
        return body;
    };
    const std::string expected =
        boardtest::Hex({149, 0, 17, 0, 0, 0, 0, 0, 17, 0, 0, 0, 0, 0, 6, 0, 1, 0, 0, 0}) +
        page({0x00, 0x50, 0x0F, 0x00}) + page({0xFE, 0xFD, 0xFF, 0x00});
    EXPECT_EQ(Content(board), expected);

    const std::string path = Path("cleared.wbx");
    board.Save(path.c_str());
    EXPECT_EQ(Inflate(ReadFileBytes(path)), expected);
}

TEST_F(BoardFileTest, GzipWrappedContentOpens)
{
    BoardDocument source;
    FillThreePageBoard(source, 100);
    const std::string raw = Deflate(Content(source));
    // A minimal gzip wrapper: ten header bytes, the raw deflate data, and eight bytes where gzip
    // keeps a checksum and a length. Those eight are zero and do not fit the content, so the test
    // also requires that an open does not depend on them.
    const std::string gzip =
        boardtest::Hex({0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3}) + raw + std::string(8, '\0');
    const std::string path = Path("gzip.wbx");
    WriteFileBytes(path, gzip);
    BoardDocument board;
    board.Open(path.c_str());
    EXPECT_EQ(Content(board), Content(source));
}

TEST_F(BoardFileTest, BoardWithoutPagesOpensAsOneFreshPage)
{
    BoardDocument board;
    board.Clear();
    std::vector<std::string> calls;
    board.SetPageListCallback([&](PageListChange c, int32_t i) {
        calls.push_back("list " + std::to_string(static_cast<int>(c)) + "," + std::to_string(i));
    });
    board.SetCurrentPageCallback([&](int32_t i) { calls.push_back("current " + std::to_string(i)); });
    std::string content = Content(board);
    // The page count (tag 6 after two empty texts) becomes 0 and the page goes.
    const size_t countAt = 2 + 6 + 6 + 2;
    content[countAt] = 0;
    const size_t firstPage = countAt + 4;
    // The search starts behind the first page's own tag. Started at firstPage it would find that
    // page itself, and the erase would remove nothing.
    const size_t windowPage = content.find(boardtest::Hex({148, 0}), firstPage + 2);
    content.erase(firstPage, windowPage - firstPage);
    LoadContent(board, content);
    EXPECT_EQ(board.GetPageCount(), 1);
    EXPECT_EQ(board.GetCurrentIndex(), 0);
    EXPECT_FALSE(board.IsModified());
    // The callbacks were set after Clear, so these calls come from the load alone. They are the
    // same three, in the same order, that Clear makes on a new document.
    EXPECT_EQ(calls, (std::vector<std::string>{"list 1,0", "current 0", "list 0,0"}));
}

TEST_F(BoardFileTest, OpeningWhatIsNoBoardFileFails)
{
    BoardDocument board;
    board.Clear();
    // Starts with a page tag, 148, where a board file has to start with the document tag, 149.
    const std::string pageFirst = boardtest::Hex({148, 0, 17, 0, 0, 0, 0, 0});
    const struct {
        const char* what;
        std::string fileBytes;
        int32_t code;
    } cases[] = {
        {"another record", Deflate(pageFirst), kErrIncorrectType},
        {"no deflate data", "GIF89a, certainly no board", kErrIncorrectType},
        {"empty file", "", kErrIncorrectType},
        // A stored block of two bytes, a record that is not the document's,
        // in a file shorter than one read of it.
        {"short stored block", boardtest::Hex({0x01, 0x02, 0x00, 0xFD, 0xFF, 0x07, 0x00}), kErrIncorrectType},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Path("not-a-board.wbx");
        WriteFileBytes(path, c.fileBytes);
        EXPECT_EQ(CatchAp([&] { board.Open(path.c_str()); }).code, c.code);
    }
    // A null path and a missing file give the same code; for the missing file the message has to
    // name the path as well.
    EXPECT_EQ(CatchAp([&] { board.Open(nullptr); }).code, kErrOpenPathNotFound);
    const CApException missing = CatchAp([&] { board.Open(Path("missing.wbx").c_str()); });
    EXPECT_EQ(missing.code, kErrOpenPathNotFound);
    EXPECT_EQ(missing.message, "failed to open " + Path("missing.wbx") + " for reading");
}

TEST_F(BoardFileTest, SavingWithoutAPathWritesBackToTheOpenedFile)
{
    BoardDocument source;
    FillThreePageBoard(source, 50);
    const std::string path = Path("write-back.wbx");
    source.Save(path.c_str());

    BoardDocument board;
    board.Open(path.c_str());
    // Without a change the file would already equal the board, and a save that wrote nothing would
    // pass the comparison below.
    board.GetPage(2)->EraseAll();
    EXPECT_TRUE(board.IsModified());
    board.Save(nullptr);
    EXPECT_FALSE(board.IsModified());
    EXPECT_EQ(Inflate(ReadFileBytes(path)), Content(board));
    EXPECT_EQ(FolderContent(), std::vector<std::string>{"write-back.wbx"}) << "no temporary file is left";

    BoardDocument unnamed;
    unnamed.Clear();
    // A board that was neither opened nor saved has no remembered name, so a null path leaves Save
    // without a target.
    EXPECT_EQ(CatchAp([&] { unnamed.Save(nullptr); }).code, kErrInvalidSavePath);
}

TEST_F(BoardFileTest, WindowPageKeepsItsHistoryAcrossOpen)
{
    BoardDocument source;
    FillThreePageBoard(source, 50);
    const std::string path = Path("window-history.wbx");
    source.Save(path.c_str());

    BoardDocument board;
    board.Clear();
    RefPtr<BoardPage> window = board.GetWindowPage();
    // The circle is added and erased, which leaves the window page empty with a history. Open then
    // puts the file's one element on the same page object. Undo must take back the erase made
    // before the open, so the circle joins that element, as the very object that was erased and at
    // the back of the list, and the page holds two.
    auto erased = Circle({50, 50, 0}, {60, 50, 0});
    window->AddElement(erased);
    window->EraseAll();
    board.Open(path.c_str());
    EXPECT_EQ(board.GetWindowPage().Get(), window.Get());
    EXPECT_EQ(window->Elements().Elements().size(), 1u);
    window->Undo(nullptr);
    ASSERT_EQ(window->Elements().Elements().size(), 2u);
    EXPECT_EQ(window->Elements().Elements().back().Get(), erased.Get());
}

// Everything that is not a whole board file: the board stays exactly as it
// was, file name and window history included, and Ctrl+S still writes to
// the file that was open before.
TEST_F(BoardFileTest, EveryDamagedFileFailsAndLeavesTheBoardAlone)
{
    BoardDocument source;
    FillThreePageBoard(source, 40);
    const std::string content = Content(source);
    const std::string compressed = Deflate(content);

    const std::string path = Path("open-board.wbx");
    {
        // This board lacks the elements of page 0, so its content differs from that of the source.
        // If both were equal, a damaged file that replaced pages of the open board could go
        // unnoticed.
        BoardDocument saved;
        FillThreePageBoard(saved, 40);
        saved.GetPage(0)->EraseAll();
        saved.Save(path.c_str());
    }
    // The open board: a file, an undo history on the window page and a change.
    const RefPtr<IDrawElem> windowLine = Line({5, 5, 5}, {50, 50, 5});
    const RefPtr<IDrawElem> change = Line({9, 9, 9}, {99, 99, 9});
    // Each board is built by the same steps and receives the same two element objects, made once
    // above, so that a rebuilt board can still be compared with the state in before.
    auto openBoard = [&] {
        auto board = std::make_unique<BoardDocument>();
        board->Open(path.c_str());
        board->GetWindowPage()->AddElement(windowLine);
        board->GetWindowPage()->EraseAll();
        board->GetPage(1)->AddElement(change);
        return board;
    };
    std::unique_ptr<BoardDocument> board = openBoard();
    const DocumentState before(*board);
    // Adding the line and erasing it leave one undo record each. Without them, a load that dropped
    // the window page's history could not be told from one that kept it.
    ASSERT_EQ(before.windowUndoDepth, 2u);

    // Returns the content read when the bytes made a whole board, else checks
    // that the board is untouched and returns nothing.
    auto expectUntouchedOrWhole = [&](const std::string& fileBytes, const std::string& what) -> std::string {
        std::istringstream in(fileBytes);
        try {
            // A CApException is the one accepted way to refuse. An exception of another type is
            // not caught here and fails the test.
            board->Load(in);
        } catch (const CApException&) {
            if (!(DocumentState(*board) == before))
                ADD_FAILURE() << what << " changed the board";
            return {};
        }
        // A damaged file may still be a whole board (a flipped colour bit):
        // start again from the board as it was.
        const std::string read = Content(*board);
        board = openBoard();
        return read;
    };

    // Each shorter piece, from no bytes at all to one byte missing, is compressed into a complete
    // stream. Inflating it therefore succeeds, and the refusal has to come from reading the
    // records.
    for (size_t length = 0; length < content.size(); ++length) {
        const std::string what = "content cut at " + std::to_string(length);
        EXPECT_EQ(expectUntouchedOrWhole(Deflate(content.substr(0, length)), what), "") << what << " opened";
    }
    // Only the end-of-stream marker may go missing: all content is there.
    for (size_t length = 0; length < compressed.size(); ++length) {
        const std::string what = "file cut at " + std::to_string(length);
        const std::string read = expectUntouchedOrWhole(compressed.substr(0, length), what);
        EXPECT_TRUE(read.empty() || read == content) << what;
    }
    for (size_t at = 0; at < content.size(); ++at) {
        std::string flipped = content;
        // Flips one bit in each byte, moving through the eight positions: byte 10 has bit 2
        // flipped, mask 0x04. The returned content is ignored, as a flip may give another whole
        // board; the lambda checks that a refused one changed nothing.
        flipped[at] = static_cast<char>(flipped[at] ^ (1 << (at % 8)));
        expectUntouchedOrWhole(Deflate(flipped), "content bit flipped at " + std::to_string(at));
    }

    // The loads above read from streams. This one goes through Open, which also deals with the
    // file name: a failed open must not make elsewhere.wbx the target, so Save(nullptr) writes to
    // open-board.wbx and the half file keeps its bytes.
    const std::string elsewhere = Path("elsewhere.wbx");
    WriteFileBytes(elsewhere, compressed.substr(0, compressed.size() / 2));
    EXPECT_ANY_THROW(board->Open(elsewhere.c_str()));
    EXPECT_EQ(board->GetFileName(), path);
    board->Save(nullptr);
    EXPECT_EQ(ReadFileBytes(elsewhere), compressed.substr(0, compressed.size() / 2));
}

// Content whose counts and lengths claim far more than follows, and records
// of unknown kinds.
TEST_F(BoardFileTest, ForgedCountsLengthsAndKindsFail)
{
    using boardtest::Bytes;
    // The smallest start of a board file: the document tag, two empty texts and the page count.
    // Whatever a case appends has to supply the pages.
    auto documentHead = [](uint32_t pageCount) {
        return Bytes([&](TaggedStream& s) {
            WriteTag(s, StreamTag::Document);
            WriteTaggedWString(s, L"");
            WriteTaggedWString(s, L"");
            WriteTaggedUInt(s, pageCount);
        });
    };
    // Stops right behind the collection tag, so that each case can append an element count of its
    // own.
    auto pageHead = Bytes([](TaggedStream& s) {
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
        WriteTaggedString(s, "");
        WriteTag(s, StreamTag::Collection);
    });
    // Stops at the stroke count and no stroke follows, so a count above 0 claims more than the
    // content holds.
    auto handwriteHead = [](const char* pen, uint32_t strokes) {
        return Bytes([&](TaggedStream& s) {
            WriteTaggedString(s, "handwrite");
            WriteTag(s, StreamTag::Element);
            WriteTaggedString(s, pen);
            WriteTag(s, StreamTag::Pen);
            WriteTaggedUInt(s, 0xFF);
            WriteTaggedInt(s, 3);
            WriteTaggedUInt(s, 77);
            WriteTaggedUInt(s, strokes);
        });
    };
    const std::string emptyCollection = boardtest::Hex({6, 0, 0, 0, 0, 0});
    const std::string manyElements = boardtest::Hex({6, 0, 0xFF, 0xFF, 0xFF, 0xFF});
    const std::string oneElement = boardtest::Hex({6, 0, 1, 0, 0, 0});
    // Lengths are stored low byte first. 0, 0, 0, 1 is 0x01000000, or 16777216, which passes the
    // length cap and fails because the data ends; 1, 0, 0, 1 is one more and is refused as too
    // large. The picture case takes eight bytes off pageHead, the collection tag (2) and the empty
    // picture text (tag 2, length 4), and puts a text with a forged length in their place.
    const struct {
        const char* what;
        std::string content;
        int32_t code;
    } cases[] = {
        {"page count beyond the pages", documentHead(1000) + pageHead + emptyCollection, kErrIncorrectType},
        // Refused by the open's page bound before any page is read.
        {"page count beyond any board", documentHead(0xFFFFFFFF) + pageHead + emptyCollection,
         kErrInvalidBoardFile},
        {"element count beyond the elements", documentHead(1) + pageHead + manyElements, kErrIncorrectType},
        // Refused by the open's stroke budget before any stroke is read.
        {"stroke count beyond the strokes",
         documentHead(1) + pageHead + oneElement + handwriteHead("pencil", 0xFFFFFFFF), kErrInvalidBoardFile},
        {"unknown element kind", documentHead(1) + pageHead + oneElement + Bytes([](TaggedStream& s) {
                                     WriteTaggedString(s, "hexagon");
                                 }),
         kErrInvalidBoardFile},
        {"unknown pen kind", documentHead(1) + pageHead + oneElement + handwriteHead("crayon", 0),
         kErrInvalidBoardFile},
        {"name longer than the data", documentHead(1) + boardtest::Hex({148, 0, 17, 0, 0, 0, 0, 1, 'x', 0}),
         kErrStringLengthMismatch},
        {"name longer than any string", documentHead(1) + boardtest::Hex({148, 0, 17, 0, 1, 0, 0, 1}),
         kErrStringTooLarge},
        {"picture longer than the data",
         documentHead(1) + pageHead.substr(0, pageHead.size() - 2 - 6) + boardtest::Hex({16, 0, 0, 0, 0, 1}),
         kErrStringLengthMismatch},
        {"unknown record", documentHead(1) + boardtest::Hex({150, 0}) + pageHead.substr(2),
         kErrIncorrectType},
        {"missing window page", documentHead(1) + pageHead + emptyCollection, kErrIncorrectType},
    };
    // One board serves all the cases, so before stays a valid reference only as long as each
    // refused load leaves the board alone.
    BoardDocument board;
    FillThreePageBoard(board, 40);
    const DocumentState before(board);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CatchAp([&] { LoadContent(board, c.content); }).code, c.code);
        EXPECT_TRUE(DocumentState(board) == before);
    }
    // The same pieces make a whole file when nothing is forged.
    LoadContent(board, documentHead(1) + pageHead + emptyCollection + pageHead + emptyCollection);
    EXPECT_EQ(board.GetPageCount(), 1);
}

// A save that cannot finish keeps the previous file byte for byte and the
// board modified.
TEST_F(BoardFileTest, SavingNeverTouchesAnotherFileOfTheFolder)
{
    // Files whose names a save might have taken for its temporary file.
    const std::string path = Path("lesson.wbx");
    const std::vector<std::string> neighbours = {"lesson.wbx.saving", "lesson.wbx.tmp", "tmp0001.tmp"};
    for (const std::string& name : neighbours)
        std::ofstream(Path(name.c_str()), std::ios::binary) << "a user's file " << name;

    BoardDocument board;
    FillThreePageBoard(board, 50);
    // The first save creates the file and the second replaces it, so both ways of writing run
    // beside the neighbours.
    board.Save(path.c_str());
    board.Save(nullptr);

    for (const std::string& name : neighbours)
        EXPECT_EQ(ReadFileBytes(Path(name.c_str())), "a user's file " + name);
    std::vector<std::string> expected = neighbours;
    expected.push_back("lesson.wbx");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderContent(), expected);
}

TEST_F(BoardFileTest, FailedSaveKeepsThePreviousFile)
{
    BoardDocument board;
    FillThreePageBoard(board, 200000);
    const std::string path = Path("kept.wbx");
    board.Save(path.c_str());
    const std::string previous = ReadFileBytes(path);
    board.GetPage(0)->AddElement(Line({0, 0, 0}, {5, 5, 0}));
    // The new content has to need more than 64 KiB on disk, or the limit below would not stop the
    // save.
    board.GetPage(1)->LoadBackgroundBytes(PictureFile(320, 240, 300000));

    {
#ifndef _WIN32
        // A full disk: writes beyond 64 KiB fail.
        struct rlimit old {};
        getrlimit(RLIMIT_FSIZE, &old);
        // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
        // write fail with an error that the save can report.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise
        // the soft one again afterwards.
        small.rlim_cur = 64 * 1024;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const CApException e = CatchAp([&] { board.Save(nullptr); });
        // CatchAp has caught the exception, so this line is reached after a failed save as well.
        // The limit holds for the whole process and has to be lifted before anything else writes a
        // file.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
#else
        // A target that another program holds open without letting it go.
        const HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        // The handle shares the file for reading only, so nobody can write, replace or delete it
        // until CloseHandle.
        const CApException e = CatchAp([&] { board.Save(nullptr); });
        CloseHandle(held);
#endif
        EXPECT_EQ(e.code, kErrInvalidSavePath);
    }
    // Compared inside EXPECT_TRUE, so that a mismatch does not print two large binary files.
    EXPECT_TRUE(ReadFileBytes(path) == previous);
    EXPECT_TRUE(board.IsModified());
    EXPECT_EQ(FolderContent(), std::vector<std::string>{"kept.wbx"}) << "no temporary file is left";

    const std::string nowhere = Path("no-such-folder/board.wbx");
    EXPECT_EQ(CatchAp([&] { board.Save(nowhere.c_str()); }).code, kErrInvalidSavePath);
    EXPECT_EQ(board.GetFileName(), path) << "a failed save-as keeps the name";
    // The same board now saves to the name it remembered, which shows that the two failed saves
    // left it usable. The file then has to differ from the previous one, because of the added line
    // and the new picture.
    board.Save(nullptr);
    EXPECT_FALSE(board.IsModified());
    EXPECT_FALSE(ReadFileBytes(path) == previous);
}

// Every bound of an open, as the open itself finds it: the smallest value
// at which the saved board opens. The check before a save must pass there
// and refuse one below, where the open refuses.
TEST_F(BoardFileTest, SaveRefusesExactlyWhatAnOpenRefuses)
{
    BoardDocument board;
    FillThreePageBoard(board, 3000);
    board.GetPage(2)->AddElement(Handwrite(10, 10, 500));
    std::ostringstream stored;
    ASSERT_TRUE(board.Store(stored));
    const std::string file = stored.str();
    // Tells whether the stored board loads within the given bounds. A refusal has to carry
    // kErrInvalidBoardFile; another code is recorded as a failure, since the search below would
    // otherwise take an unrelated error for a reached bound.
    const auto opens = [&](const BoardOpenLimits& limits) {
        BoardDocument reopened;
        std::istringstream in(file);
        try {
            reopened.Load(in, limits);
            return true;
        } catch (const CApException& e) {
            EXPECT_EQ(e.code, kErrInvalidBoardFile) << e.what();
            return false;
        }
    };
    const struct {
        const char* what;
        // A pointer to the field under test lets one loop handle each bound, while the other
        // fields of limits keep their default values.
        uint64_t BoardOpenLimits::*bound;
        uint64_t largest;
    } cases[] = {
        {"pages", &BoardOpenLimits::pages, 64},
        {"elements", &BoardOpenLimits::elements, 1024},
        {"strokes", &BoardOpenLimits::strokes, 1u << 16},
        {"picture bytes", &BoardOpenLimits::pictureBytes, 640 * 480 * 4 * 2},
        {"inflated bytes", &BoardOpenLimits::inflatedBytes, 1u << 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BoardOpenLimits limits;
        limits.*c.bound = c.largest;
        ASSERT_TRUE(opens(limits));
        // Halves the gap between a refused and an accepted value until they are neighbours; high
        // is then the smallest value that opens. Zero counts as refused without a trial. For the
        // three pages, high falls from 64 through 32, 16 and 8 to 4, then 2 is refused and 3
        // opens, which leaves low at 2 and high at 3. This relies on a larger bound never refusing
        // what a smaller one accepts.
        uint64_t low = 0;  // refused
        uint64_t high = c.largest;
        while (high - low > 1) {
            const uint64_t middle = low + (high - low) / 2;
            limits.*c.bound = middle;
            (opens(limits) ? high : low) = middle;
        }
        limits.*c.bound = high;
        EXPECT_NO_THROW(board.CheckOpensAgain(limits)) << "at " << high;
        limits.*c.bound = high - 1;
        // The check reports kErrBoardTooLarge where the open reports kErrInvalidBoardFile, so a
        // caller can tell a board too big to save from a file it cannot read.
        const CApException refused = CatchAp([&] { board.CheckOpensAgain(limits); });
        EXPECT_EQ(refused.code, kErrBoardTooLarge) << "at " << high - 1;
    }
    // Where the bounds can be told apart from the content, they are.
    BoardOpenLimits limits;
    // The bound is inclusive: a limit of exactly the uncompressed size is enough, and so are a
    // limit of 3 for three pages and one of 640 * 480 * 4 = 1228800 bytes for the picture, at four
    // bytes a pixel.
    limits.inflatedBytes = Content(board).size();
    EXPECT_NO_THROW(board.CheckOpensAgain(limits));
    limits.pages = 3;
    limits.pictureBytes = 640 * 480 * 4;
    EXPECT_NO_THROW(board.CheckOpensAgain(limits));
}

// With the bounds every open has: imported pages that would take the board
// beyond what an open may make are refused, none of them joining it; a board
// of as many pages as an open may make saves and opens again; one page more
// is refused before anything is written, and the file saved before stays as
// it was.
TEST_F(BoardFileTest, ABoardAtTheLimitSavesAndOpensAgainAndOneBeyondIsRefused)
{
    BoardDocument board;
    board.Clear();
    board.GetPage(0)->AddElement(Line({1, 2, 3}, {40, 50, 3}));
    // Stops one page short of the limit, so that two imported pages are one too many and a single
    // one fits exactly. The page count is signed and kMaxPages is compared as unsigned, hence the
    // cast.
    while (static_cast<uint64_t>(board.GetPageCount()) < BoardOpenLimits::kMaxPages - 1)
        board.NewPage(-1);
    const auto imported = [](size_t count) {
        std::vector<RefPtr<BoardPage>> pages;
        for (size_t i = 0; i < count; ++i) {
            pages.push_back(MakeRef<BoardPage>());
            pages.back()->LoadBackgroundBytes(PictureFile(64, 48, 500));
        }
        return pages;
    };
    // One of the two pages would still fit, but the batch is taken or refused as a whole, and the
    // page count must not move.
    EXPECT_EQ(CatchAp([&] { board.InsertPagesChecked(imported(2), 1); }).code, kErrBoardTooLarge);
    EXPECT_EQ(static_cast<uint64_t>(board.GetPageCount()), BoardOpenLimits::kMaxPages - 1);
    EXPECT_TRUE(board.GetPage(1)->Picture().IsEmpty()) << "no imported page joined the board";
    board.InsertPagesChecked(imported(1), 1);
    ASSERT_EQ(static_cast<uint64_t>(board.GetPageCount()), BoardOpenLimits::kMaxPages);
    EXPECT_EQ(board.GetPage(1)->Picture().GetWidth(), 64);

    const std::string path = Path("many-pages.wbx");
    board.Save(path.c_str());
    BoardDocument reopened;
    reopened.Open(path.c_str());
    EXPECT_EQ(static_cast<uint64_t>(reopened.GetPageCount()), BoardOpenLimits::kMaxPages);
    EXPECT_EQ(reopened.GetPage(0)->Elements().Elements().size(), 1u);

    const std::string previous = ReadFileBytes(path);
    // NewPage accepts the page beyond the limit; it is the save that refuses the board. Work can
    // therefore go on past the limit, with the modified flag still set.
    board.NewPage(-1);
    const CApException refused = CatchAp([&] { board.Save(nullptr); });
    EXPECT_EQ(refused.code, kErrBoardTooLarge);
    EXPECT_NE(std::string(refused.what()).find("pages"), std::string::npos) << refused.what();
    EXPECT_TRUE(board.IsModified());
    EXPECT_TRUE(ReadFileBytes(path) == previous) << "the previous file is untouched";
    EXPECT_EQ(FolderContent(), std::vector<std::string>{"many-pages.wbx"}) << "nothing else is written";
    const std::string other = Path("other.wbx");
    // A refused save to a new name must not even create the file, so the check has to run before
    // the target is opened.
    EXPECT_EQ(CatchAp([&] { board.Save(other.c_str()); }).code, kErrBoardTooLarge);
    EXPECT_FALSE(std::filesystem::exists(other));
}

// A picture loaded onto a page that the board refuses leaves the page with
// the picture it had.
TEST_F(BoardFileTest, ARefusedPictureLeavesThePageAsItWas)
{
    BoardDocument board;
    FillThreePageBoard(board, 3000);
    const std::string before = Content(board);
    const std::string picture = Path("large.pic");
    WriteFileBytes(picture, PictureFile(1600, 1200, 4000));
    BoardOpenLimits limits;
    // 1024 * 1024 * 4 = 4194304 bytes leave room for the 640 by 480 picture on the page (1228800)
    // but not for the new one of 1600 by 1200 (7680000).
    limits.pictureBytes = 1024 * 1024 * 4;
    RefPtr<BoardPage> page = board.GetPage(1);
    // The callback judges the whole board, which fits the limit with its old picture. It can
    // refuse only if the new picture is already on the page when it runs, so LoadBackground has to
    // put the old one back when the callback throws.
    const CApException refused =
        CatchAp([&] { page->LoadBackground(picture, [&] { board.CheckOpensAgain(limits); }); });
    EXPECT_EQ(refused.code, kErrBoardTooLarge);
    EXPECT_EQ(page->Picture().GetWidth(), 640);
    EXPECT_TRUE(Content(board) == before) << "the board is as it was";
    // Exactly the size of the new picture is enough, so the picture it replaces must not be
    // counted as well.
    limits.pictureBytes = 1600 * 1200 * 4;
    page->LoadBackground(picture, [&] { board.CheckOpensAgain(limits); });
    EXPECT_EQ(page->Picture().GetWidth(), 1600);
}

}  // namespace
