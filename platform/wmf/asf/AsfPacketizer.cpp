#include "platform/wmf/asf/AsfPacketizer.h"

#include <algorithm>

#include "platform/wmf/asf/AsfError.h"
#include "platform/wmf/asf/ByteWriter.h"

namespace tamo::wmf::asf {
namespace {

// Packet layout: error correction (3 bytes), length type flags, property
// flags, padding length (u16), send time (u32), duration (u16), payload flags.
constexpr uint8_t kErrorCorrectionFlags = 0x82;  // present, two bytes follow
constexpr uint8_t kLengthTypeFlags = 0x11;       // multiple payloads, padding length as WORD
constexpr uint8_t kPropertyFlags = 0x5D;         // replicated BYTE, offset DWORD, object BYTE, stream BYTE
constexpr uint8_t kPayloadFlags = 0x80;          // payload lengths as WORD
constexpr size_t kPaddingOffset = 5;
constexpr size_t kPayloadFlagsOffset = 13;
constexpr size_t kPacketHeaderBytes = 14;
constexpr size_t kReplicatedBytes = 8;
constexpr size_t kPayloadHeaderBytes = 1 + 1 + 4 + 1 + kReplicatedBytes + 2;
constexpr uint32_t kMaxPayloadsPerPacket = 63;
constexpr uint8_t kKeyFrameBit = 0x80;

}  // namespace

AsfPacketizer::AsfPacketizer(uint32_t packetSizeBytes, PacketSink sink)
    : packetSize_(packetSizeBytes), sink_(std::move(sink)) {
  if (packetSize_ < kMinPacketSizeBytes || packetSize_ > kMaxPacketSizeBytes) throw AsfError("invalid packet size");
}

void AsfPacketizer::StartPacket(uint32_t sendTimeMs) {
  lastSendMs_ = std::max(lastSendMs_, sendTimeMs);
  packet_.clear();
  packet_.reserve(packetSize_);
  ByteWriter writer(packet_);
  writer.U8(kErrorCorrectionFlags);
  writer.U16(0);
  writer.U8(kLengthTypeFlags);
  writer.U8(kPropertyFlags);
  writer.U16(0);  // padding, set when sent
  writer.U32(lastSendMs_);
  writer.U16(0);  // duration
  writer.U8(kPayloadFlags);
  static_assert(kPayloadFlagsOffset + 1 == kPacketHeaderBytes);
  payloadCount_ = 0;
  packetFirstMs_ = sendTimeMs;
}

AsfPlacement AsfPacketizer::Add(const AsfSample& sample) {
  if (sample.streamNumber < 1 || sample.streamNumber > 127) throw AsfError("invalid stream number");
  if (sample.data.size() > 0xFFFFFFFFu) throw AsfError("sample too large");
  if (!packet_.empty() && sample.presentationMs > packetFirstMs_ + kMaxPacketSpanMs) Flush();

  AsfPlacement placement;
  const uint8_t objectNumber = objectNumbers_[sample.streamNumber]++;
  size_t offset = 0;
  do {
    if (!packet_.empty() && (SpaceLeft() <= kPayloadHeaderBytes || payloadCount_ == kMaxPayloadsPerPacket)) Flush();
    if (packet_.empty()) StartPacket(sample.presentationMs);
    if (placement.packetCount == 0) placement.firstPacket = packetCount_;
    ++placement.packetCount;

    const size_t length = std::min(sample.data.size() - offset, SpaceLeft() - kPayloadHeaderBytes);
    ByteWriter writer(packet_);
    writer.U8(static_cast<uint8_t>(sample.streamNumber | (sample.cleanPoint ? kKeyFrameBit : 0)));
    writer.U8(objectNumber);
    writer.U32(static_cast<uint32_t>(offset));
    writer.U8(kReplicatedBytes);
    writer.U32(static_cast<uint32_t>(sample.data.size()));
    writer.U32(sample.presentationMs);
    writer.U16(static_cast<uint16_t>(length));
    writer.Bytes(sample.data.subspan(offset, length));
    ++payloadCount_;
    offset += length;
  } while (offset < sample.data.size());
  return placement;
}

void AsfPacketizer::Flush() {
  if (packet_.empty()) return;
  const size_t padding = SpaceLeft();
  packet_[kPaddingOffset] = static_cast<uint8_t>(padding);
  packet_[kPaddingOffset + 1] = static_cast<uint8_t>(padding >> 8);
  packet_[kPayloadFlagsOffset] = static_cast<uint8_t>(kPayloadFlags | payloadCount_);
  packet_.resize(packetSize_, 0);
  sink_(packet_);
  packet_.clear();
  ++packetCount_;
}

}  // namespace tamo::wmf::asf
