#include "board/model/BoardPage.h"

#include <utility>

#include "board/model/BoardEventWriter.h"
#include "board/model/PageDefaults.h"
#include "board/stream/ApErrorCodes.h"
#include "board/stream/CApException.h"

namespace {

void CheckPageSize(int32_t width, int32_t height) {
  const bool sidesFit = width >= 0 && height >= 0 && width <= BoardPage::kMaxSidePixels &&
                        height <= BoardPage::kMaxSidePixels;
  if (!sidesFit || int64_t{width} * height > BoardPage::kMaxPixels) {
    throw CApException(kErrInvalidBoardFile, "Page size out of range");
  }
}

}  // namespace

BoardPage::BoardPage() {
  const PageDefaults defaults = CurrentPageDefaults();
  Reset(defaults.boardWidth, defaults.boardHeight);
}

BoardPage::~BoardPage() = default;

void BoardPage::Reset(int32_t width, int32_t height) {
  const PageDefaults defaults = CurrentPageDefaults();
  name_ = defaults.pageName;
  reservedText_.clear();
  picture_ = std::make_unique<BackgroundPicture>();
  backgroundColor_ = defaults.pageColor;
  alpha_ = kOpaque;
  width_ = width;
  height_ = height;
  modified_ = false;
  scrollX_ = 0;
  scrollY_ = 0;
  reservedValue_ = kNewPageReservedValue;
  elements_ = std::make_unique<ElementCollection>();
}

void BoardPage::AttachCanvas(IDrawCanvas* canvas) {
  shown_ = canvas != nullptr ? 1 : 0;
  canvas_ = canvas;
}

void BoardPage::GetSize(int32_t& width, int32_t& height) {
  if (!picture_->IsEmpty()) {
    width = picture_->GetWidth();
    height = picture_->GetHeight();
    return;
  }
  if (width_ == 0 || height_ == 0) {
    const PageDefaults defaults = CurrentPageDefaults();
    width_ = defaults.boardWidth;
    height_ = defaults.boardHeight;
  }
  width = width_;
  height = height_;
}

void BoardPage::Changed() {
  modified_ = true;
  if (changeCallback_) changeCallback_();
}

void BoardPage::AddElement(RefPtr<IDrawElem> element) {
  elements_->Add(std::move(element));
  Changed();
}

void BoardPage::Undo(RECT* changed) {
  elements_->Undo(changed);
  Changed();
}

void BoardPage::RemoveHit(const HitRegion& region, std::vector<RefPtr<IDrawElem>>& removed) {
  elements_->RemoveHit(region, removed);
  std::vector<uint32_t> ids;
  ids.reserve(removed.size());
  for (const auto& element : removed) ids.push_back(element->GetId());
  IBoardEventWriter& recorder = CurrentRecorder();
  recorder.WriteElementsRemoved(ids);
  recorder.FlushEvents();
  Changed();
}

void BoardPage::EraseAll() {
  IBoardEventWriter& recorder = CurrentRecorder();
  recorder.WriteElementsRemoved(elements_->GetIds());
  recorder.FlushEvents();
  elements_->EraseAll();
  Changed();
}

void BoardPage::LoadBackground(const std::filesystem::path& path) {
  picture_->LoadFile(path);
  TakePictureSize();
}

void BoardPage::LoadBackgroundBytes(const std::string& fileBytes) {
  picture_->LoadFileBytes(fileBytes);
  TakePictureSize();
}

void BoardPage::TakePictureSize() {
  width_ = picture_->GetWidth();
  height_ = picture_->GetHeight();
  modified_ = true;
  if (sizeCallback_) sizeCallback_(width_, height_);
  if (changeCallback_) changeCallback_();
}

void BoardPage::Write(TaggedStream& stream) const {
  CheckWriting(stream);
  WriteTaggedWString(stream, name_);
  CheckWriting(stream);
  WriteTaggedWString(stream, reservedText_);
  CheckWriting(stream);
  WriteTaggedUInt(stream, backgroundColor_);
  CheckWriting(stream);
  WriteTaggedInt(stream, width_);
  CheckWriting(stream);
  WriteTaggedInt(stream, height_);
  CheckWriting(stream);
  WriteTaggedInt(stream, scrollX_);
  CheckWriting(stream);
  WriteTaggedInt(stream, scrollY_);
  CheckWriting(stream);
  WriteTaggedInt(stream, reservedValue_);
  CheckWriting(stream);
  WriteTaggedPicture(stream, *picture_);
  CheckWriting(stream);
  WriteTaggedCollection(stream, *elements_);
}

void BoardPage::Read(TaggedStream& stream) {
  CheckReading(stream);
  ReadTaggedWString(stream, name_);
  CheckReading(stream);
  ReadTaggedWString(stream, reservedText_);
  CheckReading(stream);
  uint32_t color = 0;
  ReadTaggedUInt(stream, color);
  backgroundColor_ = color;
  CheckReading(stream);
  int32_t width = 0;
  ReadTaggedInt(stream, width);
  CheckReading(stream);
  int32_t height = 0;
  ReadTaggedInt(stream, height);
  CheckPageSize(width, height);
  width_ = width;
  height_ = height;
  CheckReading(stream);
  ReadTaggedInt(stream, scrollX_);
  CheckReading(stream);
  ReadTaggedInt(stream, scrollY_);
  CheckReading(stream);
  ReadTaggedInt(stream, reservedValue_);
  CheckReading(stream);
  ReadTaggedPicture(stream, *picture_);
  CheckReading(stream);
  ReadTaggedCollection(stream, *elements_);
  modified_ = false;
}

void BoardPage::TakeBodyFrom(BoardPage& source) {
  name_.swap(source.name_);
  reservedText_.swap(source.reservedText_);
  backgroundColor_ = source.backgroundColor_;
  width_ = source.width_;
  height_ = source.height_;
  scrollX_ = source.scrollX_;
  scrollY_ = source.scrollY_;
  reservedValue_ = source.reservedValue_;
  if (source.picture_->CompressedData().empty()) {
    picture_->ClearCompressedData();
  } else {
    picture_->Swap(*source.picture_);
  }
  elements_->ReplaceElements(source.elements_->Elements());
  modified_ = false;
}

TaggedStream& WriteTaggedPage(TaggedStream& stream, const BoardPage& page) {
  WriteTag(stream, StreamTag::Page);
  page.Write(stream);
  return stream;
}

TaggedStream& ReadTaggedPage(TaggedStream& stream, BoardPage& page) {
  ReadExpectedTag(stream, StreamTag::Page);
  page.Read(stream);
  return stream;
}
