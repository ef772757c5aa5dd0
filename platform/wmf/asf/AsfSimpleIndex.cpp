#include "platform/wmf/asf/AsfSimpleIndex.h"

#include <algorithm>

#include "platform/wmf/asf/ByteWriter.h"

namespace tamo::wmf::asf {

void AsfSimpleIndex::FillUntil(uint64_t timeMs)
{
    // Entry i covers time i x interval; it takes the latest clean point before it.
    while (m_entries.size() * kIntervalMs < timeMs)
        m_entries.push_back(m_latest);
}

void AsfSimpleIndex::AddCleanPoint(uint32_t presentationMs, AsfPlacement placement)
{
    if (m_haveLatest) {
        FillUntil(presentationMs);
    } else {
        // Before the first clean point there is nothing better than it.
        m_latest = {placement.firstPacket, 1};
        FillUntil(presentationMs);
    }
    const uint16_t count = static_cast<uint16_t>(std::min<uint32_t>(placement.packetCount, 0xFFFF));
    // Samples arrive per stream in order but streams interleave loosely: keep
    // entries pointing forwards.
    if (!m_haveLatest || placement.firstPacket >= m_latest.packet)
        m_latest = {placement.firstPacket, count};
    m_haveLatest = true;
    m_maxPacketCount = std::max<uint32_t>(m_maxPacketCount, count);
}

std::vector<uint8_t> AsfSimpleIndex::BuildObject(const Guid& fileId, uint64_t playDurationMs)
{
    FillUntil(playDurationMs + 1);
    std::vector<uint8_t> object;
    ByteWriter writer(object);
    writer.Id(ids::kSimpleIndexObject);
    writer.U64(56 + m_entries.size() * 6);
    writer.Id(fileId);
    writer.U64(kIntervalMs * 10000);
    writer.U32(m_maxPacketCount);
    writer.U32(static_cast<uint32_t>(m_entries.size()));
    for (const Entry& entry : m_entries) {
        writer.U32(entry.packet);
        writer.U16(entry.packetCount);
    }
    return object;
}

}  // namespace tamo::wmf::asf
