#include "platform/wmf/asf/AsfHeader.h"

#include <set>

#include "platform/wmf/asf/AsfError.h"
#include "platform/wmf/asf/ByteWriter.h"

namespace tamo::wmf::asf {
namespace {

constexpr uint32_t kBroadcastFlag = 0x01;
constexpr uint32_t kSeekableFlag = 0x02;
constexpr size_t kObjectHeaderBytes = 24;  // GUID + u64 size
constexpr size_t kMaxTypeSpecificBytes = 0xFFFF;

// Writes an object's GUID and a size placeholder; Close fills the size in.
class ObjectScope {
public:
    ObjectScope(ByteWriter& writer, const Guid& id) : m_writer(writer), m_start(writer.Size())
    {
        m_writer.Id(id);
        m_writer.U64(0);
    }
    void Close() { m_writer.PatchU64(m_start + 16, m_writer.Size() - m_start); }

private:
    ByteWriter& m_writer;
    size_t m_start;
};

std::vector<uint8_t> TypeSpecificData(const MediaType& type)
{
    std::vector<uint8_t> data;
    ByteWriter writer(data);
    switch (KindOf(type)) {
        case AsfStreamKind::kAudio:
            writer.Bytes(type.format);
            break;
        case AsfStreamKind::kVideo: {
            VideoFrameSize size;
            ReadVideoFrameSize(type, &size);
            const std::span<const uint8_t> bitmap(type.format.data() + kVideoInfoBitmapOffset,
                                                  type.format.size() - kVideoInfoBitmapOffset);
            writer.U32(static_cast<uint32_t>(size.width));
            writer.U32(static_cast<uint32_t>(size.height < 0 ? -size.height : size.height));
            writer.U8(0x02);  // reserved flags
            writer.U16(static_cast<uint16_t>(bitmap.size()));
            writer.Bytes(bitmap);
            break;
        }
        case AsfStreamKind::kBinary:
            writer.Id(type.majorType);
            writer.Id(type.subType);
            writer.U32(type.fixedSizeSamples ? 1 : 0);
            writer.U32(type.temporalCompression ? 1 : 0);
            writer.U32(type.sampleSizeBytes);
            writer.Id(type.formatType);
            writer.U32(static_cast<uint32_t>(type.format.size()));
            writer.Bytes(type.format);
            break;
    }
    return data;
}

const Guid& StreamTypeId(const MediaType& type)
{
    switch (KindOf(type)) {
        case AsfStreamKind::kAudio:
            return ids::kAudioMedia;
        case AsfStreamKind::kVideo:
            return ids::kVideoMedia;
        case AsfStreamKind::kBinary:
            break;
    }
    return ids::kBinaryMedia;
}

void WriteFileProperties(ByteWriter& writer, const std::vector<AsfStreamDescription>& streams,
                         const AsfFileTotals& totals)
{
    const bool complete = totals.state == FileState::kComplete;
    uint64_t bitrateSum = 0;
    for (const auto& stream : streams)
        bitrateSum += stream.bitrate;
    ObjectScope object(writer, ids::kFilePropertiesObject);
    writer.Id(totals.fileId);
    writer.U64(complete ? totals.fileSizeBytes : 0);
    writer.U64(totals.creationTime100ns);
    writer.U64(complete ? totals.dataPackets : 0);
    writer.U64(complete ? totals.playDuration100ns : 0);
    writer.U64(complete ? totals.sendDuration100ns : 0);
    writer.U64(totals.prerollMs);
    writer.U32(complete ? kSeekableFlag : kBroadcastFlag);
    writer.U32(totals.packetSizeBytes);
    writer.U32(totals.packetSizeBytes);
    writer.U32(bitrateSum > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bitrateSum));
    object.Close();
}

void WriteStreamProperties(ByteWriter& writer, const AsfStreamDescription& stream)
{
    const std::vector<uint8_t> typeSpecific = TypeSpecificData(stream.mediaType);
    ObjectScope object(writer, ids::kStreamPropertiesObject);
    writer.Id(StreamTypeId(stream.mediaType));
    writer.Id(ids::kNoErrorCorrection);
    writer.U64(0);  // time offset
    writer.U32(static_cast<uint32_t>(typeSpecific.size()));
    writer.U32(0);  // error correction data
    writer.U16(stream.number);
    writer.U32(0);  // reserved
    writer.Bytes(typeSpecific);
    object.Close();
}

void WriteHeaderExtension(ByteWriter& writer)
{
    ObjectScope object(writer, ids::kHeaderExtensionObject);
    writer.Id(ids::kHeaderExtensionReserved);
    writer.U16(6);
    writer.U32(0);  // no extension objects
    object.Close();
}

void WriteContentDescriptors(ByteWriter& writer, const std::vector<AsfAttribute>& attributes)
{
    ObjectScope object(writer, ids::kExtendedContentDescriptionObject);
    writer.U16(static_cast<uint16_t>(attributes.size()));
    for (const auto& attribute : attributes) {
        writer.U16(static_cast<uint16_t>((attribute.name.size() + 1) * 2));
        for (char16_t c : attribute.name)
            writer.U16(c);
        writer.U16(0);
        writer.U16(static_cast<uint16_t>(attribute.type));
        writer.U16(static_cast<uint16_t>(attribute.value.size()));
        writer.Bytes(attribute.value);
    }
    object.Close();
}

}  // namespace

AsfStreamKind KindOf(const MediaType& type)
{
    if (type.majorType == ids::kMediaTypeAudio && type.formatType == ids::kFormatWaveFormatEx) {
        return AsfStreamKind::kAudio;
    }
    if (type.majorType == ids::kMediaTypeVideo && type.formatType == ids::kFormatVideoInfo) {
        return AsfStreamKind::kVideo;
    }
    return AsfStreamKind::kBinary;
}

void ValidateStreams(const std::vector<AsfStreamDescription>& streams)
{
    if (streams.empty())
        throw AsfError("no streams");
    std::set<uint16_t> numbers;
    for (const auto& stream : streams) {
        if (stream.number < 1 || stream.number > kMaxStreamNumber || !numbers.insert(stream.number).second) {
            throw AsfError("invalid or repeated stream number " + std::to_string(stream.number));
        }
        const MediaType& type = stream.mediaType;
        if (type.format.size() > kMaxTypeSpecificBytes - 128)
            throw AsfError("format block too large");
        if (KindOf(type) == AsfStreamKind::kAudio && type.format.size() < kWaveFormatExBytes) {
            throw AsfError("audio format block too short");
        }
        VideoFrameSize size;
        if (KindOf(type) == AsfStreamKind::kVideo &&
            (!ReadVideoFrameSize(type, &size) || size.width <= 0 || size.height == 0)) {
            throw AsfError("video format block invalid");
        }
    }
}

std::vector<uint8_t> BuildHeaderObject(const std::vector<AsfStreamDescription>& streams,
                                       const std::vector<AsfAttribute>& attributes,
                                       const AsfFileTotals& totals)
{
    std::vector<uint8_t> header;
    ByteWriter writer(header);
    ObjectScope object(writer, ids::kHeaderObject);
    const uint32_t objectCount = static_cast<uint32_t>(3 + streams.size());
    writer.U32(objectCount);
    writer.U8(0x01);
    writer.U8(0x02);
    WriteFileProperties(writer, streams, totals);
    WriteHeaderExtension(writer);
    for (const auto& stream : streams)
        WriteStreamProperties(writer, stream);
    WriteContentDescriptors(writer, attributes);
    object.Close();
    static_assert(kObjectHeaderBytes == 24);
    return header;
}

std::vector<uint8_t> BuildDataObjectHeader(const AsfFileTotals& totals)
{
    const bool complete = totals.state == FileState::kComplete;
    std::vector<uint8_t> data;
    ByteWriter writer(data);
    writer.Id(ids::kDataObject);
    writer.U64(complete ? kDataObjectHeaderBytes + totals.dataPackets * totals.packetSizeBytes : 0);
    writer.Id(totals.fileId);
    writer.U64(complete ? totals.dataPackets : 0);
    writer.U16(0x0101);
    return data;
}

}  // namespace tamo::wmf::asf
