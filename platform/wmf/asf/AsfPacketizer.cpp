/*
 * Cuts samples into payloads and hands finished packets of one fixed size to the sink. Add opens
 * packets through StartPacket and closes them through Flush once they are full or too old. An
 * empty m_packet is the shared sign that no packet is open. The last packet stays in memory until
 * the caller calls Flush after the final Add.
 */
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
// 17 bytes, so a 64-byte packet has room for at most 64 - 14 - 17 = 33 data bytes.
constexpr size_t kPayloadHeaderBytes = 1 + 1 + 4 + 1 + kReplicatedBytes + 2;
constexpr uint32_t kMaxPayloadsPerPacket = 63;
constexpr uint8_t kKeyFrameBit = 0x80;

}  // namespace

AsfPacketizer::AsfPacketizer(uint32_t packetSizeBytes, PacketSink sink)
    : m_packetSize(packetSizeBytes), m_sink(std::move(sink))
{
    // The upper bound keeps the padding and payload lengths within their 16-bit fields.
    if (m_packetSize < kMinPacketSizeBytes || m_packetSize > kMaxPacketSizeBytes)
        throw AsfError("invalid packet size");
}

void AsfPacketizer::StartPacket(uint32_t sendTimeMs)
{
    // Send times must not go backwards: a sample at 900 ms after a send time of 1000 still gets
    // 1000, while m_packetFirstMs keeps 900 for the age test in Add.
    m_lastSendMs = std::max(m_lastSendMs, sendTimeMs);
    m_packet.clear();
    m_packet.reserve(m_packetSize);
    ByteWriter writer(m_packet);
    writer.U8(kErrorCorrectionFlags);
    writer.U16(0);
    writer.U8(kLengthTypeFlags);
    writer.U8(kPropertyFlags);
    writer.U16(0);  // padding, set when sent
    writer.U32(m_lastSendMs);
    writer.U16(0);  // duration
    writer.U8(kPayloadFlags);
    static_assert(kPayloadFlagsOffset + 1 == kPacketHeaderBytes);
    m_payloadCount = 0;
    m_packetFirstMs = sendTimeMs;
}

AsfPlacement AsfPacketizer::Add(const AsfSample& sample)
{
    if (sample.streamNumber < 1 || sample.streamNumber > 127)
        throw AsfError("invalid stream number");
    if (sample.data.size() > 0xFFFFFFFFu)
        throw AsfError("sample too large");
    if (!m_packet.empty() && sample.presentationMs > m_packetFirstMs + kMaxPacketSpanMs)
        Flush();

    AsfPlacement placement;
    const uint8_t objectNumber = m_objectNumbers[sample.streamNumber]++;
    size_t offset = 0;
    // Runs at least once, so an empty sample still gets a payload, of length 0.
    do {
        // At least one data byte must fit behind the payload header, or the subtraction below
        // could wrap or the loop stand still.
        if (!m_packet.empty() &&
            (SpaceLeft() <= kPayloadHeaderBytes || m_payloadCount == kMaxPayloadsPerPacket))
            Flush();
        if (m_packet.empty())
            StartPacket(sample.presentationMs);
        // m_packetCount counts sent packets, which makes it the zero-based number of the open one.
        if (placement.packetCount == 0)
            placement.firstPacket = m_packetCount;
        ++placement.packetCount;

        const size_t length = std::min(sample.data.size() - offset, SpaceLeft() - kPayloadHeaderBytes);
        ByteWriter writer(m_packet);
        writer.U8(static_cast<uint8_t>(sample.streamNumber | (sample.cleanPoint ? kKeyFrameBit : 0)));
        writer.U8(objectNumber);
        writer.U32(static_cast<uint32_t>(offset));
        writer.U8(kReplicatedBytes);
        writer.U32(static_cast<uint32_t>(sample.data.size()));
        writer.U32(sample.presentationMs);
        writer.U16(static_cast<uint16_t>(length));
        writer.Bytes(sample.data.subspan(offset, length));
        ++m_payloadCount;
        offset += length;
    } while (offset < sample.data.size());
    return placement;
}

void AsfPacketizer::Flush()
{
    if (m_packet.empty())
        return;
    // Measured before the resize, after which SpaceLeft is 0. One 10-byte payload in a 64-byte
    // packet uses 14 + 17 + 10 = 41 bytes, so padding is 23.
    const size_t padding = SpaceLeft();
    m_packet[kPaddingOffset] = static_cast<uint8_t>(padding);
    m_packet[kPaddingOffset + 1] = static_cast<uint8_t>(padding >> 8);
    m_packet[kPayloadFlagsOffset] = static_cast<uint8_t>(kPayloadFlags | m_payloadCount);
    m_packet.resize(m_packetSize, 0);
    // The sink sees m_packet itself, cleared right after, so it must use or copy the bytes during
    // the call.
    m_sink(m_packet);
    m_packet.clear();
    ++m_packetCount;
}

}  // namespace tamo::wmf::asf
