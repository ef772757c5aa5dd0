/*
 * Drives the writing of one ASF file through a small state machine: Begin, then WriteSample for
 * each sample, then End. Samples go to the packetizer, which hands packets back to WritePacket for
 * output, while clean points are collected in the index. Begin appends a provisional header, and
 * End overwrites it in place with the final one, which must have the same length. An exception
 * during output moves the writer to kFailed, after which no further call is accepted.
 */
#include "platform/wmf/asf/AsfFileWriter.h"

#include <algorithm>

#include "platform/wmf/asf/AsfError.h"

namespace tamo::wmf::asf {
namespace {

// Presentation times are whole milliseconds in a u32: about 49 days.
constexpr uint64_t kMaxTime100ns = uint64_t{0xFFFFFFFF} * 10000;

}  // namespace

// Only a reference to the output is kept, so the output must outlive the writer. The packet
// callback captures this, which ties the packetizer to this very object.
AsfFileWriter::AsfFileWriter(AsfOutput& output, std::vector<AsfStreamDescription> streams,
                             std::vector<AsfAttribute> attributes, AsfFileOptions options)
    : m_output(output),
      m_streams(std::move(streams)),
      m_attributes(std::move(attributes)),
      m_options(options),
      m_packetizer(options.packetSizeBytes, [this](std::span<const uint8_t> packet) { WritePacket(packet); })
{
    ValidateStreams(m_streams);
}

void AsfFileWriter::CheckUsable() const
{
    if (m_state == State::kFailed)
        throw AsfError("an earlier write to the file failed");
    if (m_state != State::kWriting)
        throw AsfError("the file is not being written");
}

// Leaves fileSizeBytes unset, since the size depends on the index; End fills it in.
AsfFileTotals AsfFileWriter::Totals(FileState state) const
{
    AsfFileTotals totals;
    totals.fileId = m_options.fileId;
    totals.creationTime100ns = m_options.creationTime100ns;
    totals.dataPackets = m_packetizer.PacketCount();
    totals.playDuration100ns = m_playEnd100ns;
    totals.sendDuration100ns = uint64_t{m_packetizer.LastSendTimeMs()} * 10000;
    totals.packetSizeBytes = m_options.packetSizeBytes;
    totals.state = state;
    return totals;
}

// The state decides the mode: in kNew the headers are appended and their length noted, later they
// are rewritten at offset 0. Packets start right behind them, so a longer header would overwrite
// the first packet and a shorter one would leave stale bytes.
void AsfFileWriter::WriteHeaders(const AsfFileTotals& totals)
{
    std::vector<uint8_t> bytes = BuildHeaderObject(m_streams, m_attributes, totals);
    const std::vector<uint8_t> data = BuildDataObjectHeader(totals);
    bytes.insert(bytes.end(), data.begin(), data.end());
    if (m_state == State::kNew) {
        m_headerBytes = bytes.size();
        m_output.Append(bytes);
    } else {
        if (bytes.size() != m_headerBytes)
            throw AsfError("header size changed while writing");
        m_output.WriteAt(0, bytes);
    }
}

void AsfFileWriter::Begin()
{
    if (m_state != State::kNew)
        throw AsfError("writing has already begun");
    try {
        WriteHeaders(Totals(FileState::kBeingWritten));
        // The header must be durable before any packet can be.
        m_output.Sync();
    } catch (...) {
        m_state = State::kFailed;
        throw;
    }
    m_lastSync = std::chrono::steady_clock::now();
    // Set only after WriteHeaders, which must still see kNew to append.
    m_state = State::kWriting;
}

// Called by the packetizer while it handles a sample or a flush. The time is checked only when a
// packet arrives, so an idle writer does not sync. Exceptions travel through the packetizer to
// WriteSample or End, which mark the file as failed.
void AsfFileWriter::WritePacket(std::span<const uint8_t> packet)
{
    m_output.Append(packet);
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastSync >= kSyncInterval) {
        m_output.Sync();
        m_lastSync = now;
    }
}

AsfPlacement AsfFileWriter::WriteSample(uint16_t streamNumber, uint64_t time100ns, uint64_t duration100ns,
                                        bool cleanPoint, std::span<const uint8_t> data)
{
    // The checks up to the try block throw before anything is written, so a bad argument leaves
    // the writer usable.
    CheckUsable();
    if (std::none_of(m_streams.begin(), m_streams.end(),
                     [&](const auto& s) { return s.number == streamNumber; })) {
        throw AsfError("no stream number " + std::to_string(streamNumber));
    }
    if (time100ns > kMaxTime100ns)
        throw AsfError("sample time out of range");
    AsfSample sample;
    sample.streamNumber = streamNumber;
    // Cuts to whole milliseconds: 12,345,678 becomes 1234. The range check above makes the result
    // fit 32 bits.
    sample.presentationMs = static_cast<uint32_t>(time100ns / 10000);
    sample.cleanPoint = cleanPoint;
    sample.data = data;
    AsfPlacement placement;
    try {
        placement = m_packetizer.Add(sample);
        if (cleanPoint)
            m_index.AddCleanPoint(sample.presentationMs, placement);
    } catch (...) {
        m_state = State::kFailed;
        throw;
    }
    // Samples of different streams may end out of order, so the latest end wins: after one ending
    // at 5 s, another ending at 3 s changes nothing. Capping the duration keeps the sum from
    // overflowing.
    m_playEnd100ns = std::max(m_playEnd100ns, time100ns + std::min(duration100ns, kMaxTime100ns));
    return placement;
}

void AsfFileWriter::End()
{
    CheckUsable();
    try {
        // Must come before Totals, as the flush can write a last packet that counts towards the
        // packet number and send time.
        m_packetizer.Flush();
        const AsfFileTotals provisional = Totals(FileState::kComplete);
        std::vector<uint8_t> index;
        if (m_options.indexing == Indexing::kSimpleIndex) {
            index = m_index.BuildObject(m_options.fileId, provisional.playDuration100ns / 10000);
            m_output.Append(index);
        }
        AsfFileTotals totals = provisional;
        // For example, 5000 header bytes, 10 packets of 8192 and an index of 200 bytes give 87120.
        // Without indexing the last term is 0.
        totals.fileSizeBytes =
            m_headerBytes + uint64_t{totals.dataPackets} * m_options.packetSizeBytes + index.size();
        // Everything the final header describes is on disk before it says so.
        m_output.Sync();
        WriteHeaders(totals);
        m_output.Sync();
    } catch (...) {
        m_state = State::kFailed;
        throw;
    }
    m_state = State::kEnded;
}

}  // namespace tamo::wmf::asf
