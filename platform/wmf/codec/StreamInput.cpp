#include "platform/wmf/codec/StreamInput.h"

#include <algorithm>
#include <cstring>

#include "platform/wmf/asf/AsfError.h"
#include "platform/wmf/asf/AsfHeader.h"
#include "platform/wmf/asf/ByteWriter.h"

namespace tamo::wmf {
namespace {

using asf::MediaType;
namespace ids = asf::ids;

constexpr uint16_t kWaveFormatPcm = 1;

struct RawLayout {
  const asf::Guid* subType;
  FrameLayout layout;
  uint16_t bitCount;
  uint32_t compression;  // biCompression
};
constexpr uint32_t kFourccYuy2 = 0x32595559;
const RawLayout kRawLayouts[] = {
    {&ids::kSubtypeYuy2, FrameLayout::kYuy2, 16, kFourccYuy2},
    {&ids::kSubtypeRgb24, FrameLayout::kBgr24, 24, 0},
    {&ids::kSubtypeRgb32, FrameLayout::kBgrx32, 32, 0},
};

MediaType RawVideoType(const MediaType& stream, const RawLayout& raw) {
  MediaType type = stream;
  type.subType = *raw.subType;
  type.fixedSizeSamples = true;
  type.temporalCompression = false;
  asf::VideoFrameSize size;
  asf::ReadVideoFrameSize(stream, &size);
  FrameFormat frame{raw.layout, size.width, size.height < 0 ? -size.height : size.height, RowOrder::kTopDown};
  type.sampleSizeBytes = static_cast<uint32_t>(frame.FrameBytes());
  type.format.resize(asf::kVideoInfoHeaderBytes + asf::kBitmapInfoHeaderBytes);
  asf::ByteWriter writer(type.format);
  const size_t bitmap = asf::kVideoInfoBitmapOffset;
  writer.PatchU32(bitmap, asf::kBitmapInfoHeaderBytes);
  type.format[bitmap + 12] = 1;  // planes
  type.format[bitmap + 13] = 0;
  type.format[bitmap + 14] = static_cast<uint8_t>(raw.bitCount);
  type.format[bitmap + 15] = 0;
  writer.PatchU32(bitmap + 16, raw.compression);
  writer.PatchU32(bitmap + 20, type.sampleSizeBytes);
  return type;
}

}  // namespace

StreamInput::StreamInput(const StreamProfile& stream) : streamNumber_(stream.number), streamType_(stream.mediaType) {
  const asf::AsfStreamKind kind = asf::KindOf(streamType_);
  if (kind == asf::AsfStreamKind::kVideo && streamType_.subType == ids::kSubtypeMjpg) {
    for (const RawLayout& raw : kRawLayouts) formats_.push_back(RawVideoType(streamType_, raw));
    encoder_ = std::make_unique<MjpegEncoder>();
    everySampleClean_ = true;
  } else {
    formats_.push_back(streamType_);
    everySampleClean_ = kind == asf::AsfStreamKind::kAudio && streamType_.format.size() >= 2 &&
                        asf::ReadU16(streamType_.format.data()) == kWaveFormatPcm;
  }
  SetType(formats_.front());
}

bool StreamInput::Accepts(const MediaType& type) const {
  if (!encoder_) {
    if (type.majorType != streamType_.majorType || type.subType != streamType_.subType ||
        type.formatType != streamType_.formatType) {
      return false;
    }
    // Audio must match the stream's format exactly (format tag through cbSize).
    if (type.formatType == ids::kFormatWaveFormatEx) {
      return type.format.size() >= asf::kWaveFormatExBytes &&
             std::equal(type.format.begin(), type.format.begin() + asf::kWaveFormatExBytes, streamType_.format.begin());
    }
    return true;
  }
  const auto raw = std::find_if(std::begin(kRawLayouts), std::end(kRawLayouts),
                                [&](const RawLayout& r) { return *r.subType == type.subType; });
  if (type.majorType != ids::kMediaTypeVideo || type.formatType != ids::kFormatVideoInfo || raw == std::end(kRawLayouts)) {
    return false;
  }
  asf::VideoFrameSize wanted, given;
  if (!asf::ReadVideoFrameSize(streamType_, &wanted) || !asf::ReadVideoFrameSize(type, &given)) return false;
  const bool topDownAllowed = raw->layout != FrameLayout::kYuy2 || given.height > 0;
  return given.width == wanted.width && topDownAllowed &&
         (given.height == wanted.height || given.height == -wanted.height);
}

bool StreamInput::SetType(const MediaType& type) {
  if (!Accepts(type)) return false;
  type_ = type;
  if (encoder_) {
    asf::VideoFrameSize size;
    asf::ReadVideoFrameSize(type, &size);
    const auto raw = std::find_if(std::begin(kRawLayouts), std::end(kRawLayouts),
                                  [&](const RawLayout& r) { return *r.subType == type.subType; });
    frame_.layout = raw->layout;
    frame_.width = size.width;
    frame_.height = size.height < 0 ? -size.height : size.height;
    // DIB rows run bottom-up unless the height is negative; YUY2 is always top-down.
    frame_.rowOrder = raw->layout != FrameLayout::kYuy2 && size.height > 0 ? RowOrder::kBottomUp : RowOrder::kTopDown;
  }
  return true;
}

uint64_t StreamInput::Duration100ns(size_t inputBytes) const {
  constexpr size_t kFrameTimeOffset = 40;  // after the two RECTs, bit rate and error rate
  switch (asf::KindOf(streamType_)) {
    case asf::AsfStreamKind::kAudio: {
      const uint32_t bytesPerSecond = asf::ReadU32(streamType_.format.data() + 8);
      return bytesPerSecond == 0 ? 0 : uint64_t{inputBytes} * 10000000 / bytesPerSecond;
    }
    case asf::AsfStreamKind::kVideo:
      return asf::ReadU32(streamType_.format.data() + kFrameTimeOffset) |
             uint64_t{asf::ReadU32(streamType_.format.data() + kFrameTimeOffset + 4)} << 32;
    case asf::AsfStreamKind::kBinary:
      break;
  }
  return 0;
}

std::span<const uint8_t> StreamInput::Convert(std::span<const uint8_t> input) {
  if (!encoder_) return input;
  if (!encoder_->Encode(frame_, input, encoded_)) throw asf::AsfError("video frame shorter than its format or not compressible");
  return encoded_;
}

}  // namespace tamo::wmf
