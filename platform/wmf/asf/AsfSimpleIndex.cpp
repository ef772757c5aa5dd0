#include "platform/wmf/asf/AsfSimpleIndex.h"

#include <algorithm>

#include "platform/wmf/asf/ByteWriter.h"

namespace tamo::wmf::asf {

void AsfSimpleIndex::FillUntil(uint64_t timeMs) {
  // Entry i covers time i x interval; it takes the latest clean point before it.
  while (entries_.size() * kIntervalMs < timeMs) entries_.push_back(latest_);
}

void AsfSimpleIndex::AddCleanPoint(uint32_t presentationMs, AsfPlacement placement) {
  if (haveLatest_) {
    FillUntil(presentationMs);
  } else {
    // Before the first clean point there is nothing better than it.
    latest_ = {placement.firstPacket, 1};
    FillUntil(presentationMs);
  }
  const uint16_t count = static_cast<uint16_t>(std::min<uint32_t>(placement.packetCount, 0xFFFF));
  // Samples arrive per stream in order but streams interleave loosely: keep
  // entries pointing forwards.
  if (!haveLatest_ || placement.firstPacket >= latest_.packet) latest_ = {placement.firstPacket, count};
  haveLatest_ = true;
  maxPacketCount_ = std::max<uint32_t>(maxPacketCount_, count);
}

std::vector<uint8_t> AsfSimpleIndex::BuildObject(const Guid& fileId, uint64_t playDurationMs) {
  FillUntil(playDurationMs + 1);
  std::vector<uint8_t> object;
  ByteWriter writer(object);
  writer.Id(ids::kSimpleIndexObject);
  writer.U64(56 + entries_.size() * 6);
  writer.Id(fileId);
  writer.U64(kIntervalMs * 10000);
  writer.U32(maxPacketCount_);
  writer.U32(static_cast<uint32_t>(entries_.size()));
  for (const Entry& entry : entries_) {
    writer.U32(entry.packet);
    writer.U16(entry.packetCount);
  }
  return object;
}

}  // namespace tamo::wmf::asf
