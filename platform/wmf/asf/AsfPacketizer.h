#pragma once
// Lays samples out in fixed-size ASF data packets: several payloads per
// packet, each with replicated data (object size and presentation time);
// a sample that does not fit is split across packets.
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace tamo::wmf::asf {

struct AsfSample {
    uint16_t streamNumber = 0;
    uint32_t presentationMs = 0;
    bool cleanPoint = false;
    std::span<const uint8_t> data;
};

// Where a sample went: the packet of its first byte and how many packets it spans.
struct AsfPlacement {
    uint32_t firstPacket = 0;
    uint32_t packetCount = 0;
};

class AsfPacketizer {
public:
    // Smallest packet that leaves room for one payload byte.
    static constexpr uint32_t kMinPacketSizeBytes = 64;
    static constexpr uint32_t kMaxPacketSizeBytes = 0xFFFF;
    // A packet is sent out once it holds data this much older than a new sample,
    // so a quiet file still reaches the disk.
    static constexpr uint32_t kMaxPacketSpanMs = 1000;

    using PacketSink = std::function<void(std::span<const uint8_t> packet)>;

    AsfPacketizer(uint32_t packetSizeBytes, PacketSink sink);

    AsfPlacement Add(const AsfSample& sample);
    // Pads and sends the packet being filled, if any.
    void Flush();

    uint32_t PacketCount() const { return m_packetCount; }
    uint32_t LastSendTimeMs() const { return m_lastSendMs; }

private:
    void StartPacket(uint32_t sendTimeMs);
    size_t SpaceLeft() const { return m_packetSize - m_packet.size(); }

    uint32_t m_packetSize;
    PacketSink m_sink;
    std::vector<uint8_t> m_packet;  // empty when no packet is open
    uint32_t m_payloadCount = 0;
    uint32_t m_packetFirstMs = 0;
    uint32_t m_packetCount = 0;
    uint32_t m_lastSendMs = 0;
    uint8_t m_objectNumbers[128] = {};
};

}  // namespace tamo::wmf::asf
