/*
 * Holds one page's content and settings, and connects its edits to the change callback and to a
 * running recording. Edits go to the element collection and end in Changed, and removals also send
 * the ids to the current recorder. A new background picture gives the page its size and reports it
 * through TakePictureSize. Write and Read handle the same records in the same order, and
 * TakeBodyFrom moves a body that was read aside into a page already in use.
 */
#include "board/model/BoardPage.h"

#include <memory>
#include <utility>

#include "board/model/BoardEventWriter.h"
#include "board/model/PageDefaults.h"
#include "board/stream/ApErrorCodes.h"
#include "board/stream/CApException.h"
#include "board/stream/RecordArena.h"

namespace {

void CheckPageSize(int32_t width, int32_t height)
{
    // Zero is allowed, since GetSize replaces a missing size with the defaults.
    const bool sidesFit = width >= 0 && height >= 0 && width <= BoardPage::kMaxSidePixels &&
                          height <= BoardPage::kMaxSidePixels;
    // Two sides that fit can still make too large an area. One factor is widened first, so the
    // product is formed in 64 bits and cannot overflow.
    if (!sidesFit || int64_t{width} * height > BoardPage::kMaxPixels) {
        throw CApException(kErrInvalidBoardFile, "Page size out of range");
    }
}

}  // namespace

BoardPage::BoardPage()
{
    const PageDefaults defaults = CurrentPageDefaults();
    Reset(defaults.boardWidth, defaults.boardHeight);
}

BoardPage::~BoardPage() = default;

// Puts in a new picture and a new collection, so pointers to the old ones are no longer valid. The
// canvas and the callbacks are kept.
void BoardPage::Reset(int32_t width, int32_t height)
{
    const PageDefaults defaults = CurrentPageDefaults();
    m_name = defaults.pageName;
    m_reservedText.clear();
    m_picture = std::make_unique<BackgroundPicture>();
    m_backgroundColor = defaults.pageColor;
    m_alpha = kOpaque;
    m_width = width;
    m_height = height;
    m_modified = false;
    m_scrollX = 0;
    m_scrollY = 0;
    m_reservedValue = kNewPageReservedValue;
    m_elements = std::make_unique<ElementCollection>();
    m_snapshot = tamo::image::Image();
}

void BoardPage::AttachCanvas(IDrawCanvas* canvas)
{
    m_shown = canvas != nullptr ? 1 : 0;
    m_canvas = canvas;
}

void BoardPage::GetSize(int32_t& width, int32_t& height)
{
    // A picture decides the size, whatever the stored width and height say.
    if (!m_picture->IsEmpty()) {
        width = m_picture->GetWidth();
        height = m_picture->GetHeight();
        return;
    }
    // One missing side replaces both: 0 by 600 becomes the default width and the default height.
    // The result is stored, which is why this getter is not const.
    if (m_width == 0 || m_height == 0) {
        const PageDefaults defaults = CurrentPageDefaults();
        m_width = defaults.boardWidth;
        m_height = defaults.boardHeight;
    }
    width = m_width;
    height = m_height;
}

void BoardPage::Changed()
{
    // Set before the callback, so a listener that asks finds the page modified.
    m_modified = true;
    if (m_changeCallback)
        m_changeCallback();
}

void BoardPage::AddElement(RefPtr<IDrawElem> element)
{
    m_elements->Add(std::move(element));
    Changed();
}

void BoardPage::Undo(RECT* changed)
{
    m_elements->Undo(changed);
    Changed();
}

void BoardPage::RemoveHit(const HitRegion& region, std::vector<RefPtr<IDrawElem>>& removed)
{
    m_elements->RemoveHit(region, removed);
    std::vector<uint32_t> ids;
    ids.reserve(removed.size());
    // The references in `removed` keep the elements alive, so their ids can still be read after
    // they left the collection.
    for (const auto& element : removed)
        ids.push_back(element->GetId());
    IBoardEventWriter& recorder = CurrentRecorder();
    recorder.WriteElementsRemoved(ids);
    recorder.FlushEvents();
    Changed();
}

void BoardPage::EraseAll()
{
    IBoardEventWriter& recorder = CurrentRecorder();
    // The ids are taken while the elements are still in the collection, so this has to come before
    // EraseAll.
    recorder.WriteElementsRemoved(m_elements->GetIds());
    recorder.FlushEvents();
    m_elements->EraseAll();
    Changed();
}

void BoardPage::LoadBackground(const std::filesystem::path& path, const std::function<void()>& accept)
{
    // Loaded aside, so a file that fails leaves the page as it was. After the swap this object
    // holds the old picture, ready to be put back.
    BackgroundPicture incoming;
    incoming.LoadFile(path);
    m_picture->Swap(incoming);
    if (accept) {
        try {
            // Runs with the new picture in place, but before the size, the modified flag and the
            // callbacks are touched. Swapping back is therefore enough to undo everything when it
            // throws.
            accept();
        } catch (...) {
            m_picture->Swap(incoming);
            throw;
        }
    }
    TakePictureSize();
}

void BoardPage::LoadBackgroundBytes(const std::string& fileBytes)
{
    // Throws before the size is taken when the bytes are not a picture, and the old picture then
    // stays.
    m_picture->LoadFileBytes(fileBytes);
    TakePictureSize();
}

// Sets the flag and runs the change callback itself instead of calling Changed, so that the size
// callback comes first and the new size is known when the change is told.
void BoardPage::TakePictureSize()
{
    m_width = m_picture->GetWidth();
    m_height = m_picture->GetHeight();
    m_modified = true;
    if (m_sizeCallback)
        m_sizeCallback(m_width, m_height);
    if (m_changeCallback)
        m_changeCallback();
}

// The order of the records is the format: a change here must be mirrored in Read. The alpha, the
// canvas and the snapshot are not stored.
void BoardPage::Write(TaggedStream& stream) const
{
    CheckWriting(stream);
    WriteTaggedWString(stream, m_name);
    CheckWriting(stream);
    WriteTaggedWString(stream, m_reservedText);
    CheckWriting(stream);
    WriteTaggedUInt(stream, m_backgroundColor);
    CheckWriting(stream);
    WriteTaggedInt(stream, m_width);
    CheckWriting(stream);
    WriteTaggedInt(stream, m_height);
    CheckWriting(stream);
    WriteTaggedInt(stream, m_scrollX);
    CheckWriting(stream);
    WriteTaggedInt(stream, m_scrollY);
    CheckWriting(stream);
    WriteTaggedInt(stream, m_reservedValue);
    CheckWriting(stream);
    WriteTaggedPicture(stream, *m_picture);
    CheckWriting(stream);
    WriteTaggedCollection(stream, *m_elements);
}

// Fills the page directly, so a failure halfway leaves it partly read. BoardDocument::Read
// therefore reads into fresh pages and drops them on failure.
void BoardPage::Read(TaggedStream& stream)
{
    CheckReading(stream);
    ReadTaggedWString(stream, m_name);
    CheckReading(stream);
    ReadTaggedWString(stream, m_reservedText);
    CheckReading(stream);
    uint32_t color = 0;
    ReadTaggedUInt(stream, color);
    m_backgroundColor = color;
    CheckReading(stream);
    int32_t width = 0;
    ReadTaggedInt(stream, width);
    CheckReading(stream);
    int32_t height = 0;
    ReadTaggedInt(stream, height);
    // Both sides must have arrived before the area can be judged; neither is stored until they
    // pass.
    CheckPageSize(width, height);
    m_width = width;
    m_height = height;
    CheckReading(stream);
    ReadTaggedInt(stream, m_scrollX);
    CheckReading(stream);
    ReadTaggedInt(stream, m_scrollY);
    CheckReading(stream);
    ReadTaggedInt(stream, m_reservedValue);
    CheckReading(stream);
    ReadTaggedPicture(stream, *m_picture);
    CheckReading(stream);
    // The page's records share one arena; the stream names it only while
    // the collection is read.
    const std::shared_ptr<RecordArena> arena = RecordArena::Create();
    // The destructor puts the previous arena back even when reading throws. It is declared after
    // `arena` and so runs before that reference is released, and the stream is not left pointing
    // at an arena that is gone.
    struct ArenaScope {
        TaggedStream& stream;
        RecordArena* previous;
        ~ArenaScope() { stream.arena = previous; }
    } scope{stream, stream.arena};
    stream.arena = arena.get();
    ReadTaggedCollection(stream, *m_elements);
    m_modified = false;
}

void BoardPage::TakeBodyFrom(BoardPage& source)
{
    m_name.swap(source.m_name);
    m_reservedText.swap(source.m_reservedText);
    m_backgroundColor = source.m_backgroundColor;
    m_width = source.m_width;
    m_height = source.m_height;
    m_scrollX = source.m_scrollX;
    m_scrollY = source.m_scrollY;
    m_reservedValue = source.m_reservedValue;
    // A source without stored bytes has no picture to give, so the decoded picture and its size
    // stay here and only the stored bytes are dropped.
    if (source.m_picture->CompressedData().empty()) {
        m_picture->ClearCompressedData();
    } else {
        m_picture->Swap(*source.m_picture);
    }
    // The collection object stays and only takes over the elements, so pointers to it remain
    // valid.
    m_elements->ReplaceElements(source.m_elements->Elements());
    m_modified = false;
}

TaggedStream& WriteTaggedPage(TaggedStream& stream, const BoardPage& page)
{
    WriteTag(stream, StreamTag::Page);
    page.Write(stream);
    return stream;
}

TaggedStream& ReadTaggedPage(TaggedStream& stream, BoardPage& page)
{
    ReadExpectedTag(stream, StreamTag::Page);
    page.Read(stream);
    return stream;
}
