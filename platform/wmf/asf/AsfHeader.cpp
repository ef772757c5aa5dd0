/*
 * Serializes stream descriptions, attributes and totals into the ASF header object and the header
 * of the data object that follows it. BuildHeaderObject calls one writer function per child
 * object, and each brackets its output with an ObjectScope that patches the size afterwards.
 * KindOf sorts media types into audio, video or binary, and that choice steers both the type ID
 * and the layout of the format data. The builders do not check their input, so ValidateStreams has
 * to accept the streams first. Values not known until the end are written as zeros of the same
 * width, which keeps the header length constant.
 */
#include "platform/wmf/asf/AsfHeader.h"

#include <algorithm>
#include <set>

#include "platform/wmf/asf/AsfError.h"
#include "platform/wmf/asf/ByteWriter.h"

namespace tamo::wmf::asf {
namespace {

constexpr uint32_t kBroadcastFlag = 0x01;
constexpr uint32_t kSeekableFlag = 0x02;
constexpr size_t kObjectHeaderBytes = 24;  // GUID + u64 size
constexpr size_t kMaxTypeSpecificBytes = 0xFFFF;
constexpr uint32_t kExtendedStreamSeekable = 0x02;
constexpr size_t kVideoInfoFrameTimeOffset = 40;
// The name length is stored in bytes in a u16: 32767 * 2 = 65534 still fits.
constexpr size_t kMaxStreamNameChars = 0x7FFF;
// The language length is a u8 counting bytes with the terminator: (126 + 1) * 2 = 254.
constexpr size_t kMaxLanguageChars = 126;

// Writes an object's GUID and a size placeholder; Close fills the size in.
class ObjectScope {
public:
    // Remembers where the object starts, so scopes can be nested on one writer.
    ObjectScope(ByteWriter& writer, const Guid& id) : m_writer(writer), m_start(writer.Size())
    {
        m_writer.Id(id);
        m_writer.U64(0);
    }
    // Must be called explicitly after the last field, since there is no destructor to do it;
    // otherwise the size stays 0. An object that starts at byte 30 and ends at byte 134 gets 104,
    // patched in at byte 46.
    void Close() { m_writer.PatchU64(m_start + 16, m_writer.Size() - m_start); }

private:
    ByteWriter& m_writer;
    size_t m_start;
};

// Translates a media type into the format data of its stream object. Audio is copied as it is,
// video gets a short prefix before its bitmap header, and binary keeps the entire type so that a
// reader can restore it.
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
            // Needs a format block of at least kVideoInfoBitmapOffset bytes, or the subtraction
            // would wrap around.
            const std::span<const uint8_t> bitmap(type.format.data() + kVideoInfoBitmapOffset,
                                                  type.format.size() - kVideoInfoBitmapOffset);
            writer.U32(static_cast<uint32_t>(size.width));
            // A negative height marks a top-down bitmap; only its magnitude goes here, so -480 is
            // written as 480. The sign survives in the bitmap header copied below.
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
    // While the file is being written, size, packet count and durations are 0 and the broadcast
    // flag tells readers not to rely on them. Both variants take the same number of bytes, so the
    // final header can replace the first in place.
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
    // Smallest and largest packet size: equal, because packets have a fixed size.
    writer.U32(totals.packetSizeBytes);
    writer.U32(totals.packetSizeBytes);
    // The sum is kept in 64 bits and clamped: two streams of 3,000,000,000 give 4294967295 instead
    // of a wrapped value.
    writer.U32(bitrateSum > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bitrateSum));
    object.Close();
}

void WriteStreamProperties(ByteWriter& writer, const AsfStreamDescription& stream)
{
    // Built first because its length is written ahead of the data itself.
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

// Languages the streams name, each once; empty when no stream names one.
std::vector<std::u16string> LanguageList(const std::vector<AsfStreamDescription>& streams)
{
    std::vector<std::u16string> languages;
    bool any = false;
    for (const auto& stream : streams) {
        // A stream without a language still adds an empty entry once another stream names one, so
        // its index cannot point at a foreign language. Streams with "", "en" and "en" give the
        // list "", "en" and the indexes 0, 1, 1.
        any = any || !stream.language.empty();
        if (std::find(languages.begin(), languages.end(), stream.language) == languages.end())
            languages.push_back(stream.language);
    }
    return any ? languages : std::vector<std::u16string>{};
}

void WriteText(ByteWriter& writer, const std::u16string& text)
{
    for (char16_t c : text)
        writer.U16(c);
}

void WriteExtendedStreamProperties(ByteWriter& writer, const AsfStreamDescription& stream,
                                   const std::vector<std::u16string>& languages)
{
    const auto language = std::find(languages.begin(), languages.end(), stream.language);
    // The search fails only when the list is empty, as LanguageList otherwise holds the language
    // of every stream. The index is then 0.
    const uint16_t languageIndex =
        language == languages.end() ? 0 : static_cast<uint16_t>(language - languages.begin());
    uint64_t frameTime100ns = 0;
    // Joins the low and high halves of the 64-bit frame time in the VIDEOINFOHEADER; 30 frames per
    // second appear as 333333. Other kinds keep 0, for not stated.
    if (KindOf(stream.mediaType) == AsfStreamKind::kVideo)
        frameTime100ns = ReadU32(stream.mediaType.format.data() + kVideoInfoFrameTimeOffset) |
                         uint64_t{ReadU32(stream.mediaType.format.data() + kVideoInfoFrameTimeOffset + 4)}
                             << 32;
    ObjectScope object(writer, ids::kExtendedStreamPropertiesObject);
    writer.U64(0);  // start time
    writer.U64(0);  // end time
    writer.U32(stream.bitrate);
    writer.U32(stream.bufferWindowMs);
    writer.U32(stream.bufferWindowMs);  // initial buffer fullness
    writer.U32(stream.bitrate);         // alternate leaky bucket: the same
    writer.U32(stream.bufferWindowMs);
    writer.U32(stream.bufferWindowMs);
    writer.U32(0);  // largest object: not known in advance
    writer.U32(kExtendedStreamSeekable);
    writer.U16(stream.number);
    writer.U16(languageIndex);
    writer.U64(frameTime100ns);
    writer.U16(stream.name.empty() ? 0 : 1);
    writer.U16(0);  // payload extension systems
    // The name count above and this block must agree. The length is in bytes without a terminator,
    // 4 for "ab", unlike the language list, which counts one.
    if (!stream.name.empty()) {
        writer.U16(languageIndex);
        writer.U16(static_cast<uint16_t>(stream.name.size() * 2));
        WriteText(writer, stream.name);
    }
    object.Close();
}

void WriteLanguageList(ByteWriter& writer, const std::vector<std::u16string>& languages)
{
    ObjectScope object(writer, ids::kLanguageListObject);
    writer.U16(static_cast<uint16_t>(languages.size()));
    for (const auto& language : languages) {
        writer.U8(static_cast<uint8_t>((language.size() + 1) * 2));
        WriteText(writer, language);
        writer.U16(0);
    }
    object.Close();
}

// Nests the extended properties of each stream, and the language list if there is one, inside a
// single child of the header.
void WriteHeaderExtension(ByteWriter& writer, const std::vector<AsfStreamDescription>& streams)
{
    const std::vector<std::u16string> languages = LanguageList(streams);
    ObjectScope object(writer, ids::kHeaderExtensionObject);
    writer.Id(ids::kHeaderExtensionReserved);
    writer.U16(6);
    const size_t sizeAt = writer.Size();
    writer.U32(0);
    for (const auto& stream : streams)
        WriteExtendedStreamProperties(writer, stream, languages);
    if (!languages.empty())
        WriteLanguageList(writer, languages);
    // The inner size covers only what follows the field, hence the 4 bytes taken off. It differs
    // from the object size set by Close, which counts everything.
    writer.PatchU32(sizeAt, static_cast<uint32_t>(writer.Size() - sizeAt - 4));
    object.Close();
}

void WriteStreamBitrates(ByteWriter& writer, const std::vector<AsfStreamDescription>& streams)
{
    ObjectScope object(writer, ids::kStreamBitratePropertiesObject);
    writer.U16(static_cast<uint16_t>(streams.size()));
    for (const auto& stream : streams) {
        writer.U16(stream.number);
        writer.U32(stream.bitrate);
    }
    object.Close();
}

// Written even without attributes, with a count of 0, because BuildHeaderObject counts this object
// unconditionally.
void WriteContentDescriptors(ByteWriter& writer, const std::vector<AsfAttribute>& attributes)
{
    ObjectScope object(writer, ids::kExtendedContentDescriptionObject);
    writer.U16(static_cast<uint16_t>(attributes.size()));
    for (const auto& attribute : attributes) {
        // Names are measured in bytes with their terminator: "ab" gives 6.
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

// Both the major type and the format type must match. Audio or video with another format block is
// treated as binary, since the fixed layouts read elsewhere would not apply to it.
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

// Throws AsfError at the first stream the header cannot describe. The builders rely on these
// checks for their narrowing casts and fixed offsets into the format block.
void ValidateStreams(const std::vector<AsfStreamDescription>& streams)
{
    if (streams.empty())
        throw AsfError("no streams");
    std::set<uint16_t> numbers;
    for (const auto& stream : streams) {
        // The insert comes last, so only numbers in range enter the set; it fails on a repeat, as
        // with the third of 1, 2, 1.
        if (stream.number < 1 || stream.number > kMaxStreamNumber || !numbers.insert(stream.number).second) {
            throw AsfError("invalid or repeated stream number " + std::to_string(stream.number));
        }
        if (stream.name.size() > kMaxStreamNameChars || stream.language.size() > kMaxLanguageChars)
            throw AsfError("stream name or language too long");
        const MediaType& type = stream.mediaType;
        // Leaves room for the fields TypeSpecificData puts before the block: 11 bytes for video,
        // 64 for binary. The largest binary block gives 65407 + 64 = 65471, below 65535.
        if (type.format.size() > kMaxTypeSpecificBytes - 128)
            throw AsfError("format block too large");
        if (KindOf(type) == AsfStreamKind::kAudio && type.format.size() < kWaveFormatExBytes) {
            throw AsfError("audio format block too short");
        }
        VideoFrameSize size;
        // The size is read first, as the tests after it use the result. A negative height is
        // allowed, a negative width is not.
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
    // Four fixed children (file properties, header extension, bitrates, content description) and
    // one per stream: two streams give 6. Objects nested in the extension do not count. Adding a
    // child below means changing this number.
    const uint32_t objectCount = static_cast<uint32_t>(4 + streams.size());
    writer.U32(objectCount);
    writer.U8(0x01);
    writer.U8(0x02);
    WriteFileProperties(writer, streams, totals);
    WriteHeaderExtension(writer, streams);
    for (const auto& stream : streams)
        WriteStreamProperties(writer, stream);
    WriteStreamBitrates(writer, streams);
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
    // Covers this header and the packets, but not an index behind them: 10 packets of 8192 bytes
    // after the 50 bytes written here give 81970. It is 0 until the file is complete.
    writer.U64(complete ? kDataObjectHeaderBytes + totals.dataPackets * totals.packetSizeBytes : 0);
    writer.Id(totals.fileId);
    writer.U64(complete ? totals.dataPackets : 0);
    writer.U16(0x0101);
    return data;
}

}  // namespace tamo::wmf::asf
