#include "platform/wmf/asf/AsfFileWriter.h"

#include <algorithm>

#include "platform/wmf/asf/AsfError.h"

namespace tamo::wmf::asf {
namespace {

// Presentation times are whole milliseconds in a u32: about 49 days.
constexpr uint64_t kMaxTime100ns = uint64_t{0xFFFFFFFF} * 10000;

}  // namespace

AsfFileWriter::AsfFileWriter(AsfOutput& output, std::vector<AsfStreamDescription> streams,
                             std::vector<AsfAttribute> attributes, AsfFileOptions options)
    : output_(output),
      streams_(std::move(streams)),
      attributes_(std::move(attributes)),
      options_(options),
      packetizer_(options.packetSizeBytes, [this](std::span<const uint8_t> packet) { WritePacket(packet); }) {
  ValidateStreams(streams_);
}

void AsfFileWriter::CheckUsable() const {
  if (state_ == State::kFailed) throw AsfError("an earlier write to the file failed");
  if (state_ != State::kWriting) throw AsfError("the file is not being written");
}

AsfFileTotals AsfFileWriter::Totals(FileState state) const {
  AsfFileTotals totals;
  totals.fileId = options_.fileId;
  totals.creationTime100ns = options_.creationTime100ns;
  totals.dataPackets = packetizer_.PacketCount();
  totals.playDuration100ns = playEnd100ns_;
  totals.sendDuration100ns = uint64_t{packetizer_.LastSendTimeMs()} * 10000;
  totals.packetSizeBytes = options_.packetSizeBytes;
  totals.state = state;
  return totals;
}

void AsfFileWriter::WriteHeaders(const AsfFileTotals& totals) {
  std::vector<uint8_t> bytes = BuildHeaderObject(streams_, attributes_, totals);
  const std::vector<uint8_t> data = BuildDataObjectHeader(totals);
  bytes.insert(bytes.end(), data.begin(), data.end());
  if (state_ == State::kNew) {
    headerBytes_ = bytes.size();
    output_.Append(bytes);
  } else {
    if (bytes.size() != headerBytes_) throw AsfError("header size changed while writing");
    output_.WriteAt(0, bytes);
  }
}

void AsfFileWriter::Begin() {
  if (state_ != State::kNew) throw AsfError("writing has already begun");
  try {
    WriteHeaders(Totals(FileState::kBeingWritten));
    // The header must be durable before any packet can be.
    output_.Sync();
  } catch (...) {
    state_ = State::kFailed;
    throw;
  }
  lastSync_ = std::chrono::steady_clock::now();
  state_ = State::kWriting;
}

void AsfFileWriter::WritePacket(std::span<const uint8_t> packet) {
  output_.Append(packet);
  const auto now = std::chrono::steady_clock::now();
  if (now - lastSync_ >= kSyncInterval) {
    output_.Sync();
    lastSync_ = now;
  }
}

AsfPlacement AsfFileWriter::WriteSample(uint16_t streamNumber, uint64_t time100ns, uint64_t duration100ns, bool cleanPoint,
                                std::span<const uint8_t> data) {
  CheckUsable();
  if (std::none_of(streams_.begin(), streams_.end(), [&](const auto& s) { return s.number == streamNumber; })) {
    throw AsfError("no stream number " + std::to_string(streamNumber));
  }
  if (time100ns > kMaxTime100ns) throw AsfError("sample time out of range");
  AsfSample sample;
  sample.streamNumber = streamNumber;
  sample.presentationMs = static_cast<uint32_t>(time100ns / 10000);
  sample.cleanPoint = cleanPoint;
  sample.data = data;
  AsfPlacement placement;
  try {
    placement = packetizer_.Add(sample);
    if (cleanPoint) index_.AddCleanPoint(sample.presentationMs, placement);
  } catch (...) {
    state_ = State::kFailed;
    throw;
  }
  playEnd100ns_ = std::max(playEnd100ns_, time100ns + std::min(duration100ns, kMaxTime100ns));
  return placement;
}

void AsfFileWriter::End() {
  CheckUsable();
  try {
    packetizer_.Flush();
    const AsfFileTotals provisional = Totals(FileState::kComplete);
    std::vector<uint8_t> index;
    if (options_.indexing == Indexing::kSimpleIndex) {
      index = index_.BuildObject(options_.fileId, provisional.playDuration100ns / 10000);
      output_.Append(index);
    }
    AsfFileTotals totals = provisional;
    totals.fileSizeBytes = headerBytes_ + uint64_t{totals.dataPackets} * options_.packetSizeBytes + index.size();
    // Everything the final header describes is on disk before it says so.
    output_.Sync();
    WriteHeaders(totals);
    output_.Sync();
  } catch (...) {
    state_ = State::kFailed;
    throw;
  }
  state_ = State::kEnded;
}

}  // namespace tamo::wmf::asf
