#include "board/model/BoardDocument.h"

#include <fstream>
#include <utility>

#include "board/model/FileReplace.h"
#include "board/model/PageDefaults.h"
#include "board/stream/ApErrorCodes.h"
#include "board/stream/CApException.h"
#include "board/stream/DeflateOStream.h"
#include "board/stream/InflateIStream.h"

namespace {

// The new file is written beside the target under this suffix first.
constexpr char kSavingSuffix[] = ".saving";

}  // namespace

BoardDocument::BoardDocument() : windowPage_(MakeRef<BoardPage>()) {
  windowPage_->SetBackgroundColor(CurrentPageDefaults().transparentKeyColor);
  windowPage_->SetAlpha(BoardPage::kOpaque);
}

BoardDocument::~BoardDocument() = default;

bool BoardDocument::IsModified() const {
  if (modified_) return true;
  for (const auto& page : pages_) {
    if (page->IsModified()) return true;
  }
  return false;
}

RefPtr<BoardPage> BoardDocument::GetPage(int32_t index) const {
  if (index < 0 || index >= GetPageCount()) return nullptr;
  return pages_[static_cast<size_t>(index)];
}

void BoardDocument::RunPageList(PageListChange change, int32_t index) const {
  if (pageListCallback_) pageListCallback_(change, index);
}

void BoardDocument::RunCurrentPage() const {
  if (currentPageCallback_) currentPageCallback_(currentIndex_);
}

void BoardDocument::SelectPage(int32_t index) {
  if (index >= 0 && index < GetPageCount()) currentIndex_ = index;
  RunCurrentPage();
}

void BoardDocument::PrevPage() {
  if (currentIndex_ <= 0) return;
  --currentIndex_;
  RunCurrentPage();
}

void BoardDocument::NextPage() {
  if (currentIndex_ < 0 || currentIndex_ >= GetPageCount() - 1) return;
  ++currentIndex_;
  RunCurrentPage();
}

void BoardDocument::MovePageUp() {
  modified_ = true;
  if (currentIndex_ <= 0 || currentIndex_ >= GetPageCount()) return;
  const auto at = static_cast<size_t>(currentIndex_);
  pages_[at].swap(pages_[at - 1]);
  --currentIndex_;
  RunPageList(PageListChange::MovedUp, currentIndex_);
  RunCurrentPage();
}

void BoardDocument::MovePageDown() {
  modified_ = true;
  if (currentIndex_ < 0 || currentIndex_ >= GetPageCount() - 1) return;
  const auto at = static_cast<size_t>(currentIndex_);
  pages_[at].swap(pages_[at + 1]);
  ++currentIndex_;
  RunPageList(PageListChange::MovedDown, currentIndex_);
  RunCurrentPage();
}

void BoardDocument::InsertPage(RefPtr<BoardPage> page, int32_t index) {
  if (index >= 0 && index < GetPageCount()) {
    pages_.insert(pages_.begin() + index, std::move(page));
    currentIndex_ = index;
  } else {
    pages_.push_back(std::move(page));
    currentIndex_ = GetPageCount() - 1;
  }
  modified_ = true;
  RunPageList(PageListChange::Inserted, currentIndex_);
  RunCurrentPage();
}

RefPtr<BoardPage> BoardDocument::NewPage(int32_t index) {
  RefPtr<BoardPage> page = MakeRef<BoardPage>();
  InsertPage(page, index);
  return page;
}

void BoardDocument::DeleteCurrentPage() {
  if (currentIndex_ >= 0 && currentIndex_ < GetPageCount()) {
    pages_.erase(pages_.begin() + currentIndex_);
    if (!pages_.empty() && currentIndex_ >= GetPageCount()) currentIndex_ = GetPageCount() - 1;
    if (pages_.empty()) NewPage(-1);
  }
  modified_ = true;
}

void BoardDocument::Clear() {
  std::vector<RefPtr<BoardPage>> old;
  old.swap(pages_);
  currentIndex_ = -1;
  NewPage(-1);
  modified_ = false;
  RunPageList(PageListChange::Replaced, 0);
}

void BoardDocument::ClearModifiedFlags() {
  for (const auto& page : pages_) page->ClearModified();
  modified_ = false;
}

void BoardDocument::Open(const char* path) {
  if (path == nullptr) throw CApException(kErrOpenPathNotFound, "empty file name");
  std::ifstream file(path, std::ios::binary);
  if (!file) throw CApException(kErrOpenPathNotFound, std::string("failed to open ") + path + " for reading");
  Load(file);
  fileName_ = path;
}

void BoardDocument::Load(std::istream& compressed) {
  {
    InflateIStream in(compressed);
    TaggedStream stream = TaggedStream::Reader(in);
    ReadTaggedDocument(stream, *this);
  }
  if (pages_.empty()) {
    currentIndex_ = -1;
    NewPage(-1);
  } else {
    currentIndex_ = 0;
  }
  modified_ = false;
  RunPageList(PageListChange::Replaced, 0);
}

bool BoardDocument::Store(std::ostream& compressed) const {
  DeflateOStream out(compressed);
  TaggedStream stream = TaggedStream::Writer(out);
  try {
    WriteTaggedDocument(stream, *this);
  } catch (const CApException&) {
    return false;
  }
  out.Finish();
  return !out.fail() && !compressed.fail();
}

void BoardDocument::Save(const char* path) {
  const std::string target = path != nullptr ? std::string(path) : fileName_;
  if (target.empty()) throw CApException(kErrInvalidSavePath, "failed to open  for writing");
  const std::string temporary = target + kSavingSuffix;
  bool written = false;
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    if (!file) throw CApException(kErrInvalidSavePath, "failed to open " + target + " for writing");
    written = Store(file);
    file.close();
    written = written && !file.fail();
  }
  if (!written || !ReplaceFileWith(temporary, target)) {
    RemoveFileQuietly(temporary);
    throw CApException(kErrInvalidSavePath, "failed to write " + target);
  }
  if (path != nullptr) fileName_ = path;
  ClearModifiedFlags();
}

void BoardDocument::Write(TaggedStream& stream) const {
  CheckWriting(stream);
  WriteTaggedWString(stream, reservedText1_);
  CheckWriting(stream);
  WriteTaggedWString(stream, reservedText2_);
  CheckWriting(stream);
  WriteTaggedUInt(stream, static_cast<uint32_t>(pages_.size()));
  for (const auto& page : pages_) {
    CheckWriting(stream);
    WriteTaggedPage(stream, *page);
  }
  CheckWriting(stream);
  WriteTaggedPage(stream, *windowPage_);
}

void BoardDocument::Read(TaggedStream& stream) {
  std::wstring text1;
  std::wstring text2;
  CheckReading(stream);
  ReadTaggedWString(stream, text1);
  CheckReading(stream);
  ReadTaggedWString(stream, text2);
  CheckReading(stream);
  uint32_t count = 0;
  ReadTaggedUInt(stream, count);
  // The count sizes nothing: each page must arrive before it takes room.
  std::vector<RefPtr<BoardPage>> pages;
  for (uint32_t i = 0; i < count; ++i) {
    CheckReading(stream);
    RefPtr<BoardPage> page = MakeRef<BoardPage>();
    ReadTaggedPage(stream, *page);
    pages.push_back(std::move(page));
  }
  CheckReading(stream);
  RefPtr<BoardPage> window = MakeRef<BoardPage>();
  ReadTaggedPage(stream, *window);

  // Everything arrived: nothing below can fail.
  reservedText1_.swap(text1);
  reservedText2_.swap(text2);
  windowPage_->TakeBodyFrom(*window);
  pages_.swap(pages);
}

TaggedStream& WriteTaggedDocument(TaggedStream& stream, const BoardDocument& document) {
  WriteTag(stream, StreamTag::Document);
  document.Write(stream);
  return stream;
}

TaggedStream& ReadTaggedDocument(TaggedStream& stream, BoardDocument& document) {
  ReadExpectedTag(stream, StreamTag::Document);
  document.Read(stream);
  return stream;
}
