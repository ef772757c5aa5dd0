/*
 * Turns the fixed-size packets of an ASF file into whole media objects. The constructor settles
 * how many packets can be read and loads the simple index; Next then parses packet after packet,
 * and Accept joins fragments per stream and queues finished objects in m_ready. Packet serves both
 * reading and seeking from one read-ahead buffer, and ParsePacket leaves its result in the shared
 * m_payloads. A seek drops half-joined objects, finds a packet by index or bisection, and lets
 * Accept skip to the chosen clean point.
 */
#include "platform/wmf/asf/AsfDemuxer.h"

#include <algorithm>
#include <string>

#include "platform/wmf/asf/AsfError.h"
#include "platform/wmf/asf/AsfHeader.h"
#include "platform/wmf/asf/AsfHeaderReader.h"
#include "platform/wmf/asf/ByteReader.h"
#include "platform/wmf/asf/ByteWriter.h"

namespace tamo::wmf::asf {
namespace {

constexpr uint64_t kObjectHeaderBytes = 24;
// The 24 bytes of object header, a 16-byte id, an 8-byte interval and two 4-byte numbers.
constexpr uint64_t kSimpleIndexFixedBytes = 56;
constexpr uint64_t kIndexEntryBytes = 6;
// How far past the wanted time a packet's send time may lie and still hold
// samples from before it (the writer sends a packet within a second).
constexpr int64_t kMaxSendLeadMs = 5000;

}  // namespace

AsfDemuxer::AsfDemuxer(AsfInput& input) : m_input(input), m_info(ReadAsfHeader(input))
{
    const uint64_t packetSize = m_info.totals.packetSizeBytes;
    // Whole packets only, inside the file and inside the data object.
    const uint64_t fileSize = m_input.SizeBytes();
    uint64_t available =
        fileSize > m_info.dataOffsetBytes ? (fileSize - m_info.dataOffsetBytes) / packetSize : 0;
    if (m_info.dataBytesDeclared != 0)
        available = std::min(available, (m_info.dataBytesDeclared - kDataObjectHeaderBytes) / packetSize);
    uint64_t declared = 0;
    if (m_info.totals.state == FileState::kComplete)
        declared = m_info.dataPacketsDeclared != 0 ? m_info.dataPacketsDeclared : m_info.totals.dataPackets;
    // Example: 100 packets declared but 60 whole ones present gives a count of 60 and sets
    // m_truncated. With nothing declared, the count is whatever is present and m_truncated stays
    // false.
    m_packetCount = declared != 0 ? std::min(declared, available) : available;
    m_truncated = declared > available;
    ReadIndex();
}

void AsfDemuxer::ReadIndex()
{
    // Objects after the data object: look for the first simple index.
    uint64_t offset = m_info.dataOffsetBytes + m_packetCount * m_info.totals.packetSizeBytes;
    const uint64_t fileSize = m_input.SizeBytes();
    while (!m_truncated && offset <= fileSize && fileSize - offset >= kObjectHeaderBytes) {
        uint8_t head[kObjectHeaderBytes];
        m_input.ReadAt(offset, head);
        ByteReader reader(head);
        const Guid id = reader.Id();
        const uint64_t size = reader.U64();
        // The lower bound makes the walk move forward; the upper one keeps the next offset within
        // the file.
        if (size < kObjectHeaderBytes || size > fileSize - offset)
            return;  // a damaged tail costs the index, not the samples
        if (id == ids::kSimpleIndexObject && size >= kSimpleIndexFixedBytes) {
            std::vector<uint8_t> fixed(kSimpleIndexFixedBytes - kObjectHeaderBytes);
            m_input.ReadAt(offset + kObjectHeaderBytes, fixed);
            ByteReader fields(fixed);
            fields.Id();
            const uint64_t interval = fields.U64();
            fields.U32();
            const uint32_t count = fields.U32();
            // The interval is a divisor in PacketForTime, so zero is refused. The cap keeps the
            // entry table at 96 MiB or less before it is allocated.
            if (interval == 0 || count > kMaxIndexEntries ||
                count > (size - kSimpleIndexFixedBytes) / kIndexEntryBytes)
                return;
            std::vector<uint8_t> entries(size_t{count} * kIndexEntryBytes);
            m_input.ReadAt(offset + kSimpleIndexFixedBytes, entries);
            m_index.resize(count);
            for (uint32_t i = 0; i < count; ++i) {
                m_index[i].packet = ReadU32(&entries[i * kIndexEntryBytes]);
                m_index[i].packetCount = ReadU16(&entries[i * kIndexEntryBytes + 4]);
            }
            m_indexInterval100ns = interval;
            return;
        }
        offset += size;
    }
}

std::span<const uint8_t> AsfDemuxer::Packet(uint64_t packet)
{
    // Needs packet < m_packetCount, which the callers ensure. The returned span points into
    // m_buffer, so the next call that refills the buffer invalidates it.
    const size_t packetSize = m_info.totals.packetSizeBytes;
    if (packet < m_bufferFirst || packet >= m_bufferFirst + m_bufferPackets) {
        const uint64_t perRead = std::max<uint64_t>(1, kReadAheadBytes / packetSize);
        // Reading backwards (a seek looking for a clean point) keeps the window behind the packet.
        uint64_t first = packet;
        // With 8192-byte packets perRead is 128: going back to packet 500 loads 373 to 500,
        // whereas a forward miss there loads 500 to 627.
        if (packet < m_bufferFirst && m_bufferPackets != 0)
            first = packet + 1 >= perRead ? packet + 1 - perRead : 0;
        const uint64_t count = std::min(perRead, m_packetCount - first);
        m_buffer.resize(static_cast<size_t>(count * packetSize));
        m_input.ReadAt(m_info.dataOffsetBytes + first * packetSize, m_buffer);
        m_bufferFirst = first;
        m_bufferPackets = count;
    }
    return std::span<const uint8_t>(m_buffer).subspan(
        static_cast<size_t>((packet - m_bufferFirst) * packetSize), packetSize);
}

// Fills m_payloads, which reading and seeking share, so the payloads must be used before another
// packet is parsed.
AsfPacketInfo AsfDemuxer::ParsePacket(uint64_t packet)
{
    try {
        return ParseAsfPacket(Packet(packet), m_payloads);
    } catch (const AsfError& error) {
        throw AsfError("data packet " + std::to_string(packet) + ": " + error.what());
    }
}

bool AsfDemuxer::Next(AsfMediaObject& object)
{
    // One packet may complete several objects or none, hence the queue. Objects still unfinished
    // after the last packet are not delivered.
    while (m_ready.empty()) {
        if (m_nextPacket >= m_packetCount)
            return false;
        // Advanced before parsing, so a call made after an AsfError goes on with the following
        // packet.
        const uint64_t packet = m_nextPacket++;
        ParsePacket(packet);
        for (const AsfPayload& payload : m_payloads)
            Accept(payload, packet);
    }
    object = std::move(m_ready.front());
    m_ready.pop_front();
    return true;
}

void AsfDemuxer::Accept(const AsfPayload& payload, uint64_t packet)
{
    if (!m_info.Stream(payload.streamNumber))
        return;  // a stream the header does not describe: nobody could play it
    if (payload.objectSizeBytes > kMaxMediaObjectBytes)
        throw AsfError("media object of " + std::to_string(payload.objectSizeBytes) + " bytes is too large");
    // After SeekToCleanPoint this stream stays silent until the first fragment of the chosen
    // object; other streams are not held back.
    if (payload.streamNumber == m_seekStream) {
        if (payload.objectOffset != 0 || !payload.keyFrame ||
            ToMs(payload.presentationMs) != m_seekCleanPointMs)
            return;
        m_seekStream = 0;
    }
    Pending& pending = m_pending[payload.streamNumber];
    if (payload.objectOffset == 0) {
        if (pending.active) {  // the previous object lost a fragment
            m_pendingBytes -= pending.object.data.size();
            pending.active = false;
        }
        AsfMediaObject object;
        object.streamNumber = payload.streamNumber;
        object.presentationMs = ToMs(payload.presentationMs);
        object.cleanPoint = payload.keyFrame;
        object.packet = packet;
        object.data.assign(payload.data.begin(), payload.data.end());
        if (payload.data.size() == payload.objectSizeBytes) {
            m_ready.push_back(std::move(object));
            return;
        }
        pending.active = true;
        pending.objectNumber = payload.objectNumber;
        pending.sizeBytes = payload.objectSizeBytes;
        pending.object = std::move(object);
    } else {
        // A fragment belongs to the object being joined only if it continues it exactly.
        if (!pending.active || pending.objectNumber != payload.objectNumber ||
            pending.sizeBytes != payload.objectSizeBytes ||
            pending.object.data.size() != payload.objectOffset) {
            return;
        }
        // Example: 3000 bytes arrive as 1400, 1400 and 200 at offsets 0, 1400 and 2800. If the
        // middle one is lost, 2800 does not match the 1400 held, and the rest is ignored until an
        // object of this stream starts at offset 0.
        pending.object.data.insert(pending.object.data.end(), payload.data.begin(), payload.data.end());
    }
    m_pendingBytes += payload.data.size();
    if (m_pendingBytes > kMaxPendingBytes)
        throw AsfError("too many unfinished media objects");
    if (pending.object.data.size() == pending.sizeBytes) {
        m_pendingBytes -= pending.object.data.size();
        pending.active = false;
        m_ready.push_back(std::move(pending.object));
    }
}

void AsfDemuxer::DropPending()
{
    // The packet buffer is kept, so a seek that lands inside it needs no new read.
    for (Pending& pending : m_pending) {
        pending.active = false;
        pending.object.data = {};
    }
    m_pendingBytes = 0;
    m_ready.clear();
    m_seekStream = 0;
}

void AsfDemuxer::SeekToPacket(uint64_t packet)
{
    DropPending();
    m_nextPacket = std::min(packet, m_packetCount);
}

std::optional<AsfDemuxer::CleanPoint> AsfDemuxer::LatestCleanPointIn(uint64_t packet, uint16_t streamNumber,
                                                                     int64_t timeMs, bool* passed)
{
    // Sets *passed but does not clear it, so the caller starts with false. Send times include the
    // preroll and timeMs does not: for 10000 ms and a preroll of 3000, a send time above 18000
    // counts as passed.
    const AsfPacketInfo info = ParsePacket(packet);
    // A packet sent this long after the time holds nothing from before it.
    if (!info.damaged &&
        int64_t{info.sendTimeMs} > timeMs + int64_t(m_info.totals.prerollMs) + kMaxSendLeadMs)
        *passed = true;
    std::optional<CleanPoint> latest;
    for (const AsfPayload& payload : m_payloads) {
        if (payload.streamNumber != streamNumber)
            continue;
        const int64_t payloadMs = ToMs(payload.presentationMs);
        if (payloadMs > timeMs) {
            *passed = true;
            continue;
        }
        if (payload.keyFrame && payload.objectOffset == 0)
            latest = CleanPoint{packet, payloadMs};
    }
    return latest;
}

uint64_t AsfDemuxer::PacketForTime(int64_t timeMs)
{
    const int64_t fileMs = timeMs + int64_t(m_info.totals.prerollMs);
    if (!m_index.empty() && fileMs >= 0) {
        // Milliseconds become 100 ns units, then an entry: time 2500 with preroll 3000 is 5500 ms
        // or 55000000 units, which at an interval of 10000000 selects entry 5. Times past the
        // index use its last entry.
        const uint64_t entry =
            std::min<uint64_t>(uint64_t(fileMs) * 10000 / m_indexInterval100ns, m_index.size() - 1);
        return std::min<uint64_t>(m_index[entry].packet, m_packetCount ? m_packetCount - 1 : 0);
    }
    // No index: bisect for the last packet sent at or before the time.
    uint64_t low = 0;
    uint64_t high = m_packetCount;
    // Here low is packet 0 or one sent in time, and high is the end or a packet sent too late.
    // This relies on send times that do not decrease through the file.
    while (high - low > 1) {
        const uint64_t middle = low + (high - low) / 2;
        if (int64_t{ParsePacket(middle).sendTimeMs} <= fileMs)
            low = middle;
        else
            high = middle;
    }
    return low;
}

std::optional<int64_t> AsfDemuxer::SeekToCleanPoint(uint16_t streamNumber, int64_t timeMs)
{
    DropPending();
    if (m_packetCount == 0)
        return std::nullopt;
    const uint64_t start = PacketForTime(timeMs);
    std::optional<CleanPoint> found;
    // Forwards from the start until the stream passes the time.
    for (uint64_t packet = start; packet < m_packetCount; ++packet) {
        bool passed = false;
        // Later hits overwrite earlier ones, so what remains when the stream passes the time is
        // the latest.
        if (auto latest = LatestCleanPointIn(packet, streamNumber, timeMs, &passed))
            found = latest;
        if (passed)
            break;
    }
    // Backwards when the clean point lies before the start.
    for (uint64_t packet = start; !found && packet-- > 0;) {
        // The loop visits start - 1 down to 0. The first packet with a hit already holds the
        // latest clean point, so passed is not looked at.
        bool passed = false;
        found = LatestCleanPointIn(packet, streamNumber, timeMs, &passed);
    }
    // Nothing at or before the time: the stream's first clean point.
    for (uint64_t packet = start; !found && packet < m_packetCount; ++packet) {
        ParsePacket(packet);
        for (const AsfPayload& payload : m_payloads) {
            if (payload.streamNumber == streamNumber && payload.keyFrame && payload.objectOffset == 0) {
                found = CleanPoint{packet, ToMs(payload.presentationMs)};
                break;
            }
        }
    }
    if (!found) {
        // DropPending has already cleared m_seekStream, so reading restarts at the first packet
        // with no stream held back.
        m_nextPacket = 0;
        return std::nullopt;
    }
    m_nextPacket = found->packet;
    // The packet may also hold earlier payloads of this stream; Accept skips them by comparing
    // with the time kept here. After the last fallback above, the returned time can be later than
    // the one asked for.
    m_seekStream = streamNumber;
    m_seekCleanPointMs = found->timeMs;
    return found->timeMs;
}

}  // namespace tamo::wmf::asf
