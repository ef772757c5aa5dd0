#pragma once
// Reads an ASF file's samples in file order: whole media objects, their
// fragments joined, times with the preroll removed. A file cut off anywhere
// after its header reads up to its last whole packet; a file that breaks the
// format throws AsfError. Seeks by the simple index when the file has one.
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "platform/wmf/asf/AsfFileInfo.h"
#include "platform/wmf/asf/AsfInput.h"
#include "platform/wmf/asf/AsfPacketParser.h"

namespace tamo::wmf::asf {

struct AsfMediaObject {
    uint16_t streamNumber = 0;
    int64_t presentationMs = 0;  // preroll removed
    bool cleanPoint = false;
    uint64_t packet = 0;  // the packet of its first byte
    std::vector<uint8_t> data;
};

struct AsfIndexEntry {
    uint32_t packet = 0;
    uint16_t packetCount = 0;
};

class AsfDemuxer {
public:
    // The largest media object held while its fragments arrive, and the
    // most held for all streams together.
    static constexpr uint32_t kMaxMediaObjectBytes = 32u << 20;
    static constexpr uint64_t kMaxPendingBytes = 64u << 20;
    static constexpr uint64_t kMaxIndexEntries = 16u << 20;
    // Packets read from the input at once.
    static constexpr size_t kReadAheadBytes = 1u << 20;

    // Reads the header and the simple index. The input must outlive the demuxer.
    explicit AsfDemuxer(AsfInput& input);

    const AsfFileInfo& Info() const { return m_info; }
    // Whole packets present in the file.
    uint64_t PacketCount() const { return m_packetCount; }
    // The file ends before the packets its header promises.
    bool Truncated() const { return m_truncated; }
    const std::vector<AsfIndexEntry>& Index() const { return m_index; }

    // The next whole media object; false at the end of the data.
    bool Next(AsfMediaObject& object);

    // Continues reading at `packet`; objects begun before it are dropped.
    void SeekToPacket(uint64_t packet);
    // Positions reading at the packet where the latest clean point of `streamNumber`
    // at or before `timeMs` begins (the first clean point when there is none before),
    // and returns that clean point's time; nullopt when the stream has no clean point.
    std::optional<int64_t> SeekToCleanPoint(uint16_t streamNumber, int64_t timeMs);
    // The packet to read from for `timeMs`: by the simple index, else the last
    // packet sent at or before it. Does not move the reading position's samples.
    uint64_t PacketForTime(int64_t timeMs);

private:
    struct Pending {
        bool active = false;
        uint32_t objectNumber = 0;
        uint32_t sizeBytes = 0;
        AsfMediaObject object;
    };
    struct CleanPoint {
        uint64_t packet;
        int64_t timeMs;
    };

    void ReadIndex();
    std::span<const uint8_t> Packet(uint64_t packet);
    AsfPacketInfo ParsePacket(uint64_t packet);
    void Accept(const AsfPayload& payload, uint64_t packet);
    void DropPending();
    int64_t ToMs(uint32_t presentationMs) const
    {
        return int64_t{presentationMs} - int64_t(m_info.totals.prerollMs);
    }
    // Clean points of `streamNumber` starting in `packet`, at or before `timeMs`:
    // the latest, and whether the stream went past `timeMs` in this packet.
    std::optional<CleanPoint> LatestCleanPointIn(uint64_t packet, uint16_t streamNumber, int64_t timeMs,
                                                 bool* passed);

    AsfInput& m_input;
    AsfFileInfo m_info;
    uint64_t m_packetCount = 0;
    bool m_truncated = false;
    uint64_t m_indexInterval100ns = 0;
    std::vector<AsfIndexEntry> m_index;

    uint64_t m_nextPacket = 0;
    // After a seek to a clean point, that stream's objects before it are skipped.
    uint16_t m_seekStream = 0;
    int64_t m_seekCleanPointMs = 0;
    std::vector<uint8_t> m_buffer;  // packets [m_bufferFirst, m_bufferFirst + m_bufferPackets)
    uint64_t m_bufferFirst = 0;
    uint64_t m_bufferPackets = 0;
    std::vector<AsfPayload> m_payloads;
    Pending m_pending[kMaxStreamNumber + 1];
    uint64_t m_pendingBytes = 0;
    std::deque<AsfMediaObject> m_ready;
};

}  // namespace tamo::wmf::asf
