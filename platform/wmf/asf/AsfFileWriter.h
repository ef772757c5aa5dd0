#pragma once
// Writes one ASF file front to back. While samples arrive the header says the
// file is still being written, so a file cut off at any point stays readable
// up to its last whole packet; End writes the index and the final header.
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/wmf/asf/AsfHeader.h"
#include "platform/wmf/asf/AsfOutput.h"
#include "platform/wmf/asf/AsfPacketizer.h"
#include "platform/wmf/asf/AsfSimpleIndex.h"

namespace tamo::wmf::asf {

enum class Indexing { kNone = 1, kSimpleIndex };

struct AsfFileOptions {
    static constexpr uint32_t kDefaultPacketSizeBytes = 8192;
    uint32_t packetSizeBytes = kDefaultPacketSizeBytes;
    Indexing indexing = Indexing::kSimpleIndex;
    Guid fileId;
    uint64_t creationTime100ns = 0;
};

class AsfFileWriter {
public:
    // Packets written between two syncs of the output at most: what a power
    // loss can take beyond the packet being filled.
    static constexpr auto kSyncInterval = std::chrono::seconds(1);

    AsfFileWriter(AsfOutput& output, std::vector<AsfStreamDescription> streams,
                  std::vector<AsfAttribute> attributes, AsfFileOptions options);

    void Begin();
    // time and duration in 100 ns units. Returns the packets the sample went to.
    AsfPlacement WriteSample(uint16_t streamNumber, uint64_t time100ns, uint64_t duration100ns,
                             bool cleanPoint, std::span<const uint8_t> data);
    void End();

private:
    void WritePacket(std::span<const uint8_t> packet);
    void WriteHeaders(const AsfFileTotals& totals);
    AsfFileTotals Totals(FileState state) const;
    void CheckUsable() const;

    enum class State { kNew = 1, kWriting, kEnded, kFailed };

    AsfOutput& m_output;
    std::vector<AsfStreamDescription> m_streams;
    std::vector<AsfAttribute> m_attributes;
    AsfFileOptions m_options;
    AsfPacketizer m_packetizer;
    AsfSimpleIndex m_index;
    State m_state = State::kNew;
    uint64_t m_headerBytes = 0;
    uint64_t m_playEnd100ns = 0;
    std::chrono::steady_clock::time_point m_lastSync;
};

}  // namespace tamo::wmf::asf
