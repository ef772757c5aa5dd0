/*
 * Keeps the ordered page list with its current index, and turns the whole board into a compressed
 * stream and back. Loading sends the inflated bytes through a TaggedStream into Read, which puts
 * the result in place only after the last record has arrived. Saving sends WriteWith through a
 * DeflateOStream into a temporary file. WriteWith also feeds a counting sink under a read budget,
 * so a board is measured against the opening limits before it is stored. Where a change is
 * reported to the callbacks, m_currentIndex already has its new value.
 */
#include "board/model/BoardDocument.h"

#include <cstdint>
#include <fstream>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <utility>

#include "board/model/FileReplace.h"
#include "board/model/PageDefaults.h"
#include "board/stream/ApErrorCodes.h"
#include "board/stream/CApException.h"
#include "board/stream/DeflateOStream.h"
#include "board/stream/InflateIStream.h"
#include "board/stream/ReadBudget.h"

namespace {

// A board is inflated in steps of this size, with reads of the file as large:
// fewer and longer inflate calls, and most records lie whole in the buffer.
constexpr size_t kOpenStepBytes = 64 * 1024;

// Counts what is written to it and keeps nothing.
class CountingStreamBuf : public std::streambuf {
public:
    uint64_t CountBytes() const { return m_countBytes; }

protected:
    // No put area is ever set up, so single characters arrive here and blocks arrive in xsputn,
    // and no byte is missed.
    int_type overflow(int_type c) override
    {
        // A call with eof carries no byte, so it is not counted.
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            ++m_countBytes;
        // Returning eof would tell the stream that the write failed; not_eof turns it into some
        // other value.
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char*, std::streamsize count) override
    {
        // The whole block is reported as taken, so the stream above stays good and the writers run
        // to their end.
        m_countBytes += static_cast<uint64_t>(count);
        return count;
    }

private:
    uint64_t m_countBytes = 0;
};

// Reads a board from `compressed` into `board`. The reader's failure is
// handed back rather than rethrown: under Wine a rethrow from a catch block
// lost the registers of its frame, and the cleanup of the streams held
// there then ran on a null address and killed the program.
std::optional<CApException> ReadBoard(std::istream& compressed, const BoardOpenLimits& limits,
                                      BoardDocument& board)
{
    InflateIStream in(compressed, InflateIStream::kDefaultWindowBits, kOpenStepBytes, kOpenStepBytes);
    // Set before the first record is read, so the limit covers the whole board.
    in.rdbuf()->SetOutputLimit(limits.inflatedBytes);
    in.rdbuf()->MeasureSource();
    ReadBudget budget(limits.pages, limits.elements, limits.strokes, limits.pictureBytes);
    budget.SetSource(in.rdbuf());
    TaggedStream stream = TaggedStream::Reader(in);
    // The readers reach the budget through the stream; BoardDocument::Read charges the page count
    // to it before it makes a page.
    stream.budget = &budget;
    try {
        ReadTaggedDocument(stream, board);
    } catch (const CApException& e) {
        // Running into the output limit surfaces as the error of whichever record was being read,
        // so it is replaced by one that names the real cause.
        if (in.rdbuf()->OutputLimitReached())
            return CApException(kErrInvalidBoardFile, "the board holds more data than can be opened");
        return e;
    }
    return std::nullopt;
}

}  // namespace

// Leaves the page list empty and the index at -1. The window page exists from the start and stays
// the same object when a board is read, because Read fills it through TakeBodyFrom.
BoardDocument::BoardDocument() : m_windowPage(MakeRef<BoardPage>())
{
    m_windowPage->SetBackgroundColor(CurrentPageDefaults().transparentKeyColor);
    m_windowPage->SetAlpha(BoardPage::kOpaque);
}

BoardDocument::~BoardDocument() = default;

bool BoardDocument::IsModified() const
{
    if (m_modified)
        return true;
    // The list's flag covers order, insertions and deletions. An edit to a page's content raises
    // only that page's own flag, so the pages have to be asked one by one.
    for (const auto& page : m_pages) {
        if (page->IsModified())
            return true;
    }
    return false;
}

RefPtr<BoardPage> BoardDocument::GetPage(int32_t index) const
{
    // The test also catches -1, the index while there are no pages, so GetCurrentPage gives null
    // then.
    if (index < 0 || index >= GetPageCount())
        return nullptr;
    return m_pages[static_cast<size_t>(index)];
}

void BoardDocument::RunPageList(PageListChange change, int32_t index) const
{
    if (m_pageListCallback)
        m_pageListCallback(change, index);
}

void BoardDocument::RunCurrentPage() const
{
    if (m_currentPageCallback)
        m_currentPageCallback(m_currentIndex);
}

void BoardDocument::SelectPage(int32_t index)
{
    // An index outside the list leaves the selection alone, and the callback then runs with the
    // unchanged index.
    if (index >= 0 && index < GetPageCount())
        m_currentIndex = index;
    RunCurrentPage();
}

void BoardDocument::PrevPage()
{
    if (m_currentIndex <= 0)
        return;
    --m_currentIndex;
    RunCurrentPage();
}

void BoardDocument::NextPage()
{
    // With three pages, index 2 is not below 3 - 1 and stays; -1 stays as well.
    if (m_currentIndex < 0 || m_currentIndex >= GetPageCount() - 1)
        return;
    ++m_currentIndex;
    RunCurrentPage();
}

void BoardDocument::MovePageUp()
{
    m_modified = true;
    if (m_currentIndex <= 0 || m_currentIndex >= GetPageCount())
        return;
    // Only the references trade places, and the index follows the moved page so that it remains
    // current. With index 2, the pages at 2 and 1 swap and the index becomes 1, which is also what
    // the callbacks receive.
    const auto at = static_cast<size_t>(m_currentIndex);
    std::swap(m_pages[at], m_pages[at - 1]);
    --m_currentIndex;
    RunPageList(PageListChange::MovedUp, m_currentIndex);
    RunCurrentPage();
}

void BoardDocument::MovePageDown()
{
    m_modified = true;
    if (m_currentIndex < 0 || m_currentIndex >= GetPageCount() - 1)
        return;
    // The test above excludes the last page, so the neighbour at + 1 exists.
    const auto at = static_cast<size_t>(m_currentIndex);
    std::swap(m_pages[at], m_pages[at + 1]);
    ++m_currentIndex;
    RunPageList(PageListChange::MovedDown, m_currentIndex);
    RunCurrentPage();
}

void BoardDocument::InsertPage(RefPtr<BoardPage> page, int32_t index)
{
    if (index >= 0 && index < GetPageCount()) {
        // The page that was at the index, and those after it, move back by one.
        m_pages.insert(m_pages.begin() + index, std::move(page));
        m_currentIndex = index;
    } else {
        m_pages.push_back(std::move(page));
        // Counted after the page was added: three pages become four, and the index becomes 3.
        m_currentIndex = GetPageCount() - 1;
    }
    m_modified = true;
    RunPageList(PageListChange::Inserted, m_currentIndex);
    RunCurrentPage();
}

RefPtr<BoardPage> BoardDocument::NewPage(int32_t index)
{
    RefPtr<BoardPage> page = MakeRef<BoardPage>();
    // The list gets its own reference, so the caller receives the same page the list holds.
    InsertPage(page, index);
    return page;
}

void BoardDocument::DeleteCurrentPage()
{
    if (m_currentIndex >= 0 && m_currentIndex < GetPageCount()) {
        // The following page slides into the gap and becomes current without a change of index.
        // Only deleting the last page needs a step back: with three pages and index 2, two remain
        // and the index becomes 1.
        m_pages.erase(m_pages.begin() + m_currentIndex);
        if (!m_pages.empty() && m_currentIndex >= GetPageCount())
            m_currentIndex = GetPageCount() - 1;
        // The board must not stay without a page. NewPage also sets the index to 0 and runs both
        // callbacks.
        if (m_pages.empty())
            NewPage(-1);
    }
    m_modified = true;
}

void BoardDocument::Clear()
{
    // The old pages are held here and released only on return, after the callbacks have run.
    std::vector<RefPtr<BoardPage>> old;
    old.swap(m_pages);
    m_currentIndex = -1;
    NewPage(-1);
    // InsertPage raised the flag for the fresh page, so it is cleared afterwards; a new board
    // counts as unmodified.
    m_modified = false;
    RunPageList(PageListChange::Replaced, 0);
}

// The window page is left out, as IsModified does not look at it either.
void BoardDocument::ClearModifiedFlags()
{
    for (const auto& page : m_pages)
        page->ClearModified();
    m_modified = false;
}

void BoardDocument::Open(const char* path)
{
    if (path == nullptr)
        throw CApException(kErrOpenPathNotFound, "empty file name");
    // Compressed data needs binary mode; text mode on Windows would alter line-end bytes.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw CApException(kErrOpenPathNotFound, std::string("failed to open ") + path + " for reading");
    Load(file);
    // Reached only when Load did not throw, so a failed open keeps the previous name.
    m_fileName = path;
}

void BoardDocument::Load(std::istream& compressed, const BoardOpenLimits& limits)
{
    // Everything is read aside and only swapped in at the end, so any
    // failure below leaves the board as it was.
    std::optional<CApException> failure;
    // Running out of memory is reported as an invalid board file, so callers can handle it like
    // the other reading errors.
    try {
        failure = ReadBoard(compressed, limits, *this);
    } catch (const std::bad_alloc&) {
        throw CApException(kErrInvalidBoardFile, "not enough memory to open the board");
    } catch (const std::length_error&) {
        throw CApException(kErrInvalidBoardFile, "not enough memory to open the board");
    }
    // Thrown only after ReadBoard has returned and its streams are gone.
    if (failure)
        throw *failure;
    // A stored page count of zero is accepted, and a fresh page then keeps the board from being
    // empty. Read does not touch m_currentIndex, so both branches must set it; the old value could
    // lie beyond the new list.
    if (m_pages.empty()) {
        m_currentIndex = -1;
        NewPage(-1);
    } else {
        m_currentIndex = 0;
    }
    m_modified = false;
    RunPageList(PageListChange::Replaced, 0);
}

bool BoardDocument::Store(std::ostream& compressed) const
{
    DeflateOStream out(compressed);
    TaggedStream stream = TaggedStream::Writer(out);
    try {
        WriteTaggedDocument(stream, *this);
    } catch (const CApException&) {
        return false;
    }
    // Finish writes the rest of the compressed stream and can fail too, so both streams are
    // checked only after it.
    out.Finish();
    return !out.fail() && !compressed.fail();
}

void BoardDocument::CheckOpensAgain(const BoardOpenLimits& limits,
                                    const std::vector<RefPtr<BoardPage>>& added) const
{
    CountingStreamBuf counted;
    std::ostream sink(&counted);
    TaggedStream stream = TaggedStream::Writer(sink);
    ReadBudget budget(limits.pages, limits.elements, limits.strokes, limits.pictureBytes);
    stream.budget = &budget;
    try {
        // The same tag and body as WriteTaggedDocument, but with the added pages included. No
        // deflating stream lies between, so the sink counts the bytes as they will be after
        // inflating.
        WriteTag(stream, StreamTag::Document);
        WriteWith(stream, added);
    } catch (const CApException& error) {
        // A bound that is exceeded carries the code meant for opening a file. It becomes the
        // too-large code with its message kept; other errors pass on unchanged.
        if (error.code != kErrInvalidBoardFile)
            throw;
        throw CApException(kErrBoardTooLarge, error.what());
    }
    // A board of exactly the limit still passes: on 64 bits that is 512 MiB, or 536870912 bytes.
    if (counted.CountBytes() > limits.inflatedBytes)
        throw CApException(kErrBoardTooLarge, "the board holds more data than can be opened");
}

void BoardDocument::Save(const char* path)
{
    const std::string target = path != nullptr ? std::string(path) : m_fileName;
    // A null path on a board that was neither opened nor saved before leaves no name to use.
    if (target.empty())
        throw CApException(kErrInvalidSavePath, "failed to open  for writing");
    // Checked before the temporary file exists, so a refusal leaves nothing to remove.
    CheckOpensAgain();
    // A fresh file beside the target, flushed to disk before it replaces the
    // target: a crash or power cut leaves the old board or the new one.
    const std::string temporary = CreateTemporaryFileBeside(target);
    if (temporary.empty())
        throw CApException(kErrInvalidSavePath, "failed to open " + target + " for writing");
    bool written = false;
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        written = file && Store(file);
        // Closing writes out what is still buffered and may fail, so the state is asked once more.
        // The block ends the stream before the file is flushed and moved.
        file.close();
        written = written && !file.fail();
    }
    written = written && FlushFileToDisk(temporary);
    // Each step runs only if the one before succeeded, so an incomplete file never replaces the
    // target.
    if (!written || !ReplaceFileWith(temporary, target)) {
        RemoveFileQuietly(temporary);
        throw CApException(kErrInvalidSavePath, "failed to write " + target);
    }
    if (path != nullptr)
        m_fileName = path;
    ClearModifiedFlags();
}

void BoardDocument::InsertPagesChecked(const std::vector<RefPtr<BoardPage>>& pages, int32_t index)
{
    // All pages are checked together before the first goes in, which makes the insertion all or
    // nothing.
    CheckOpensAgain(BoardOpenLimits(), pages);
    // Decided once, because the list grows in the loop: index 5 on three pages must go on
    // appending even when there are more than five. For index 1, two pages land at 1 and 2.
    const bool append = index < 0 || index >= GetPageCount();
    for (const RefPtr<BoardPage>& page : pages)
        InsertPage(page, append ? -1 : index++);
}

void BoardDocument::Write(TaggedStream& stream) const
{
    WriteWith(stream, {});
}

void BoardDocument::WriteWith(TaggedStream& stream, const std::vector<RefPtr<BoardPage>>& added) const
{
    CheckWriting(stream);
    WriteTaggedWString(stream, m_reservedText1);
    CheckWriting(stream);
    WriteTaggedWString(stream, m_reservedText2);
    CheckWriting(stream);
    // The count goes ahead of the pages because Read relies on it to know how many follow. The
    // added pages come after the board's own, as if already appended.
    const size_t pageCount = m_pages.size() + added.size();
    // CheckOpensAgain sets a budget; the stream made in Store has none.
    if (stream.budget != nullptr)
        stream.budget->TakePages(pageCount);
    WriteTaggedUInt(stream, static_cast<uint32_t>(pageCount));
    for (const auto* pages : {&m_pages, &added}) {
        for (const auto& page : *pages) {
            CheckWriting(stream);
            WriteTaggedPage(stream, *page);
        }
    }
    // The window page is not part of the count; Read expects it after the last counted page.
    CheckWriting(stream);
    WriteTaggedPage(stream, *m_windowPage);
}

void BoardDocument::Read(TaggedStream& stream)
{
    std::wstring text1;
    std::wstring text2;
    CheckReading(stream);
    ReadTaggedWString(stream, text1);
    CheckReading(stream);
    ReadTaggedWString(stream, text2);
    CheckReading(stream);
    uint32_t count = 0;
    ReadTaggedUInt(stream, count);
    // A count beyond what an open may hold fails before the first page. The
    // count sizes nothing: each page must arrive before it takes room.
    if (stream.budget != nullptr)
        stream.budget->TakePages(count);
    std::vector<RefPtr<BoardPage>> pages;
    for (uint32_t i = 0; i < count; ++i) {
        CheckReading(stream);
        RefPtr<BoardPage> page = MakeRef<BoardPage>();
        ReadTaggedPage(stream, *page);
        pages.push_back(std::move(page));
    }
    CheckReading(stream);
    // Read into a page of its own, so that a failure here leaves the live window page untouched.
    RefPtr<BoardPage> window = MakeRef<BoardPage>();
    ReadTaggedPage(stream, *window);

    // Everything arrived: nothing below can fail.
    m_reservedText1.swap(text1);
    m_reservedText2.swap(text2);
    // The contents move but the object stays, so whoever holds the window page sees the new body.
    m_windowPage->TakeBodyFrom(*window);
    m_pages.swap(pages);
}

TaggedStream& WriteTaggedDocument(TaggedStream& stream, const BoardDocument& document)
{
    WriteTag(stream, StreamTag::Document);
    document.Write(stream);
    return stream;
}

TaggedStream& ReadTaggedDocument(TaggedStream& stream, BoardDocument& document)
{
    // The tag is consumed here because Read starts with the body.
    ReadExpectedTag(stream, StreamTag::Document);
    document.Read(stream);
    return stream;
}
