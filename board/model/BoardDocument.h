#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "log/RefCounted.h"
#include "board/model/BoardPage.h"
#include "board/stream/TaggedStream.h"

// Changes of the page list told to the page-list callback.
enum class PageListChange : int32_t {
    Replaced = 0,   // the whole list (index 0)
    Inserted = 1,   // a page was inserted at the index and is current
    MovedUp = 2,    // the current page moved up to the index
    MovedDown = 3,  // the current page moved down to the index
};

// The whole board: the pages in order, the current page, the window page
// that holds the annotations of window mode, the board file's name and a
// modified flag for the page list itself (pages carry their own).
//
// After Clear or a successful Open there is at least one page and the
// current index is valid; every later operation keeps it so.
// User-interface thread only.
// What one open of a board may hold. A board a teacher makes stays far
// below each; the bounds keep a small forged file from taking the memory.
// A 32-bit process has 2 GiB of addresses for everything: there the
// records of one open stop at 256 MiB and the strokes at half.
// The decoded background pictures (4 bytes a pixel, each page's held for
// as long as the board is open) stop where a board the program made itself
// still opens again: a converted document of up to 2000 pages of 8.7 MB
// (A4 at 150 dpi) on 64 bits, and what the addresses leave on 32 bits.
struct BoardOpenLimits {
    static constexpr bool kNarrowAddresses = sizeof(void*) < 8;
    static constexpr uint64_t kMaxInflatedBytes = uint64_t{kNarrowAddresses ? 256 : 512} << 20;
    static constexpr uint64_t kMaxPages = uint64_t{1} << 16;
    static constexpr uint64_t kMaxElements = uint64_t{1} << 19;
    static constexpr uint64_t kMaxStrokes = uint64_t{1} << (kNarrowAddresses ? 22 : 23);
    static constexpr uint64_t kMaxPictureBytes = uint64_t{kNarrowAddresses ? 3 : 34} << 29;

    uint64_t inflatedBytes = kMaxInflatedBytes;
    uint64_t pages = kMaxPages;
    uint64_t elements = kMaxElements;
    uint64_t strokes = kMaxStrokes;
    uint64_t pictureBytes = kMaxPictureBytes;
};

class BoardDocument {
public:
    using PageListCallback = std::function<void(PageListChange change, int32_t index)>;
    using CurrentPageCallback = std::function<void(int32_t index)>;

    // No pages yet: the owner calls Clear or Open next. The window page takes
    // the settings' transparent key colour.
    BoardDocument();
    ~BoardDocument();
    BoardDocument(const BoardDocument&) = delete;
    BoardDocument& operator=(const BoardDocument&) = delete;

    void SetPageListCallback(PageListCallback callback) { m_pageListCallback = std::move(callback); }
    void SetCurrentPageCallback(CurrentPageCallback callback) { m_currentPageCallback = std::move(callback); }

    int32_t GetCurrentIndex() const { return m_currentIndex; }
    int32_t GetPageCount() const { return static_cast<int32_t>(m_pages.size()); }
    bool IsFirstPage() const { return m_currentIndex < 1; }
    bool IsLastPage() const { return m_currentIndex < 0 || m_currentIndex >= GetPageCount() - 1; }
    // The list's own flag or any page's; the window page does not count.
    bool IsModified() const;

    RefPtr<BoardPage> GetPage(int32_t index) const;
    RefPtr<BoardPage> GetCurrentPage() const { return GetPage(m_currentIndex); }
    RefPtr<BoardPage> GetWindowPage() const { return m_windowPage; }
    const std::string& GetFileName() const { return m_fileName; }
    const std::wstring& GetReservedText1() const { return m_reservedText1; }
    const std::wstring& GetReservedText2() const { return m_reservedText2; }

    void SelectPage(int32_t index);
    void PrevPage();
    void NextPage();
    void MovePageUp();
    void MovePageDown();
    // Inserts before the page at `index`, or appends for any index outside
    // the list; the page becomes current.
    void InsertPage(RefPtr<BoardPage> page, int32_t index);
    RefPtr<BoardPage> NewPage(int32_t index);
    void DeleteCurrentPage();
    // One fresh page; the window page, file name and reserved texts stay.
    void Clear();

    // Opens a board file. Throws CApException 26007 when the path is null or
    // the file cannot be opened, and the reading errors 26000 to 26005 when it
    // is not a whole board file; the board (pages, reserved texts, window page
    // with its history, file name) is then exactly as it was.
    void Open(const char* path);
    // Saves to `path`, or to the current file name when null. Writes a
    // temporary file beside the target and puts it in place in one step, so
    // any failure (CApException 26006) keeps the previous file and the
    // modified flags; a board an open would refuse (26031) writes nothing. The path becomes the file name once the save succeeded.
    void Save(const char* path);
    // Throws CApException 26031, naming the bound, when an open with
    // `limits` would refuse the board as it is now. Save checks it before
    // it writes anything, so every board it writes opens again.
    // `added` counts as pages appended to the board.
    void CheckOpensAgain(const BoardOpenLimits& limits = BoardOpenLimits(),
                         const std::vector<RefPtr<BoardPage>>& added = {}) const;
    // Inserts `pages` in order as InsertPage does, from `index` on (appended
    // for an index outside the list), when the board with them still opens
    // again; else inserts none and throws CApException 26031. Imports of
    // pages come through here, so a board never grows beyond what it can save.
    void InsertPagesChecked(const std::vector<RefPtr<BoardPage>>& pages, int32_t index);

#ifdef _WIN32
    // Has the conversion server turn an office document, a PDF file or a
    // picture into pages behind the progress dialog, and appends them; the
    // last becomes current. A cancel ends quietly; failures throw
    // CApException 26017 (26004 for a page image that does not load).
    // Built with the office import client (board/office).
    void ImportOfficeFile(const char* path);
#endif

    // The board file's content from a compressed stream, with Open's
    // guarantees; the file name is not touched. A board beyond `limits`, or
    // one the memory cannot hold, throws 26005.
    void Load(std::istream& compressed, const BoardOpenLimits& limits = BoardOpenLimits());
    // The board file's content into a compressed stream; returns false when
    // a write failed.
    bool Store(std::ostream& compressed) const;

    // The document body (the part after tag 149). Read reads everything
    // aside and puts it in place only when all of it arrived.
    void Write(TaggedStream& stream) const;
    void Read(TaggedStream& stream);

private:
    void WriteWith(TaggedStream& stream, const std::vector<RefPtr<BoardPage>>& added) const;
    void RunPageList(PageListChange change, int32_t index) const;
    void RunCurrentPage() const;
    void ClearModifiedFlags();

    std::wstring m_reservedText1;
    std::wstring m_reservedText2;
    PageListCallback m_pageListCallback;
    CurrentPageCallback m_currentPageCallback;
    std::string m_fileName;
    RefPtr<BoardPage> m_windowPage;
    std::vector<RefPtr<BoardPage>> m_pages;
    int32_t m_currentIndex = -1;
    bool m_modified = false;
};

// Tag 149 and the document body.
TaggedStream& WriteTaggedDocument(TaggedStream& stream, const BoardDocument& document);
TaggedStream& ReadTaggedDocument(TaggedStream& stream, BoardDocument& document);
