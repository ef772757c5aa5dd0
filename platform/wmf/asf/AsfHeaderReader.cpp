/*
 * Turns the start of an ASF file into an AsfFileInfo. ReadAsfHeader checks the sizes it finds,
 * loads the whole header object, hands it to ParseAsfHeader and then adds the fields of the data
 * object that follows. ParseAsfHeader walks the child objects and sends the kinds it knows to a
 * reader function, each of which adds to one shared HeaderState. Facts about a stream can be
 * spread over several objects in varying order, so they are collected by stream number and merged
 * by ApplyExtras only after the walk. Impossible values throw AsfError.
 */
#include "platform/wmf/asf/AsfHeaderReader.h"

#include <algorithm>
#include <map>
#include <vector>

#include "platform/wmf/asf/AsfError.h"
#include "platform/wmf/asf/ByteReader.h"
#include "platform/wmf/asf/ByteWriter.h"

namespace tamo::wmf::asf {
namespace {

// A GUID of 16 bytes and a 64-bit size.
constexpr uint64_t kObjectHeaderBytes = 24;
// The 24 bytes above plus the object count (4) and two single bytes; child objects start here.
constexpr size_t kHeaderObjectFixedBytes = 30;
constexpr uint64_t kGuidBytes = 16;
constexpr uint32_t kBroadcastFlag = 0x01;
constexpr size_t kWaveFormatBytes = 16;  // WAVEFORMAT without cbSize
constexpr uint32_t kBiRgb = 0;
// The bound also keeps prerollMs * 10000 in ReadMarkers far from overflowing 64 bits.
constexpr uint64_t kMaxPrerollMs = 0xFFFFFFFF;

// What the header extension says about a stream, applied once every object is read.
struct StreamExtras {
    uint32_t bufferWindowMs = 0;
    uint32_t bitrate = 0;
    uint64_t averageTimePerFrame100ns = 0;
    std::u16string name;
    // Position in HeaderState::languages; a value past the end of that list leaves the stream
    // without a language.
    uint16_t languageIndex = 0xFFFF;
};

// Everything gathered during the walk. Only `info` leaves the parser; both maps are keyed by
// stream number and may hold numbers no stream uses, which ApplyExtras then ignores.
struct HeaderState {
    AsfFileInfo info;
    std::map<uint16_t, StreamExtras> extras;
    std::map<uint16_t, uint32_t> bitrates;
    std::vector<std::u16string> languages;
    bool haveFileProperties = false;
};

// Walks the objects packed in `bytes`: each a GUID and a size covering itself.
template <typename Visit>
void ForEachObject(std::span<const uint8_t> bytes, Visit&& visit)
{
    ByteReader reader(bytes);
    while (reader.Remaining() > 0) {
        // Leftover bytes too few for a GUID and a size are an error, not padding.
        if (reader.Remaining() < kObjectHeaderBytes)
            throw AsfError("header object ends inside a child object");
        const Guid id = reader.Id();
        const uint64_t size = reader.U64();
        // The size counts its own 24 bytes, so 24 means an empty body. Testing for less than 24
        // first keeps the subtraction from wrapping to a huge value.
        if (size < kObjectHeaderBytes || size - kObjectHeaderBytes > reader.Remaining())
            throw AsfError("header child object " + id.ToString() + " has an impossible size");
        visit(id, reader.Bytes(static_cast<size_t>(size - kObjectHeaderBytes)));
    }
}

// Wave format tags and video FOURCCs map to subtypes the same way: the code goes into the first
// GUID field and the rest is the tail that the PCM subtype already has. Format tag 0x55 gives a
// GUID starting 00000055.
Guid FourccSubtype(uint32_t fourcc)
{
    Guid subtype = ids::kSubtypePcm;
    subtype.data1 = fourcc;
    return subtype;
}

// The type-specific data is the wave format itself, so it is copied whole, codec bytes after the
// fixed part included. Block align sits at byte 12, which the length check covers.
MediaType AudioType(std::span<const uint8_t> typeSpecific)
{
    if (typeSpecific.size() < kWaveFormatBytes)
        throw AsfError("audio stream format too short");
    MediaType type;
    type.majorType = ids::kMediaTypeAudio;
    type.subType = FourccSubtype(ReadU16(typeSpecific.data()));
    type.formatType = ids::kFormatWaveFormatEx;
    type.format.assign(typeSpecific.begin(), typeSpecific.end());
    // A bare 16-byte WAVEFORMAT is padded with zeros, so that the block is always long enough to
    // be read as a WAVEFORMATEX.
    if (type.format.size() < kWaveFormatExBytes)
        type.format.resize(kWaveFormatExBytes, 0);  // cbSize 0
    type.fixedSizeSamples = true;
    type.sampleSizeBytes = ReadU16(typeSpecific.data() + 12);  // nBlockAlign
    return type;
}

// The file stores only a bitmap header behind 11 bytes of prefix, while the media type needs a
// VIDEOINFOHEADER. The block is rebuilt here: 48 bytes of fixed fields, then the bitmap header
// with any codec data after it.
MediaType VideoType(std::span<const uint8_t> typeSpecific, uint32_t bitrate)
{
    ByteReader reader(typeSpecific);
    reader.U32();  // encoded width and height repeat the bitmap header's
    reader.U32();
    reader.U8();
    const uint16_t bitmapBytes = reader.U16();
    // The fixed reads at offsets 14, 16 and 20 below rely on this minimum.
    if (bitmapBytes < kBitmapInfoHeaderBytes)
        throw AsfError("video stream format too short");
    const auto bitmap = reader.Bytes(bitmapBytes);
    MediaType type;
    type.majorType = ids::kMediaTypeVideo;
    type.formatType = ids::kFormatVideoInfo;
    const uint32_t compression = ReadU32(bitmap.data() + 16);
    const uint16_t bitCount = ReadU16(bitmap.data() + 14);
    // Uncompressed frames have a fixed size, taken from the bitmap header's image size. A bit
    // depth other than 32 is treated as RGB24.
    if (compression == kBiRgb) {
        type.subType = bitCount == 32 ? ids::kSubtypeRgb32 : ids::kSubtypeRgb24;
        type.fixedSizeSamples = true;
        type.sampleSizeBytes = ReadU32(bitmap.data() + 20);
    } else {
        type.subType = FourccSubtype(compression);
    }
    // ApplyExtras patches the bit rate and frame time by offset, so the order and width of these
    // fields must not change.
    ByteWriter writer(type.format);
    for (int i = 0; i < 8; ++i)
        writer.U32(0);  // source and target rectangles
    writer.U32(bitrate);
    writer.U32(0);  // bit error rate
    writer.U64(0);  // frame time, from the extended stream properties
    writer.Bytes(bitmap);
    return type;
}

// Binary media stores the media type field by field, so nothing has to be derived; the format
// block comes last, preceded by its length.
MediaType BinaryType(std::span<const uint8_t> typeSpecific)
{
    ByteReader reader(typeSpecific);
    MediaType type;
    type.majorType = reader.Id();
    type.subType = reader.Id();
    type.fixedSizeSamples = reader.U32() != 0;
    type.temporalCompression = reader.U32() != 0;
    type.sampleSizeBytes = reader.U32();
    type.formatType = reader.Id();
    const uint32_t formatBytes = reader.U32();
    const auto format = reader.Bytes(formatBytes);
    type.format.assign(format.begin(), format.end());
    return type;
}

// Fields are read in stored order. The totals are kept even when the broadcast flag is set, and
// `state` then tells the caller not to rely on them. A second such object overwrites the first.
void ReadFileProperties(HeaderState& state, std::span<const uint8_t> body)
{
    ByteReader reader(body);
    AsfFileTotals& totals = state.info.totals;
    totals.fileId = reader.Id();
    totals.fileSizeBytes = reader.U64();
    totals.creationTime100ns = reader.U64();
    totals.dataPackets = reader.U64();
    totals.playDuration100ns = reader.U64();
    totals.sendDuration100ns = reader.U64();
    totals.prerollMs = reader.U64();
    // Times are 32-bit milliseconds with the preroll in them: a longer preroll is no real file.
    if (totals.prerollMs > kMaxPrerollMs)
        throw AsfError("impossible preroll");
    const uint32_t flags = reader.U32();
    const uint32_t minPacket = reader.U32();
    const uint32_t maxPacket = reader.U32();
    reader.U32();  // maximum bit rate
    // Only one packet size is kept, so minimum and maximum must agree.
    if (minPacket != maxPacket || minPacket == 0)
        throw AsfError("packets of varying size are not supported");
    if (minPacket > kMaxPacketBytes)
        throw AsfError("packets of " + std::to_string(minPacket) + " bytes are too large");
    totals.packetSizeBytes = minPacket;
    totals.state = (flags & kBroadcastFlag) ? FileState::kBeingWritten : FileState::kComplete;
    state.haveFileProperties = true;
}

// Adds one stream to the list. Called for top-level objects and for those embedded in extended
// stream properties, so the duplicate check covers both.
void ReadStreamProperties(HeaderState& state, std::span<const uint8_t> body)
{
    ByteReader reader(body);
    const Guid streamType = reader.Id();
    reader.Id();   // error correction type
    reader.U64();  // time offset
    const uint32_t typeSpecificBytes = reader.U32();
    const uint32_t errorCorrectionBytes = reader.U32();
    const uint16_t flags = reader.U16();
    reader.U32();
    // Both lengths come before the flags, but the data they measure comes after them.
    const auto typeSpecific = reader.Bytes(typeSpecificBytes);
    reader.Skip(errorCorrectionBytes);

    AsfStreamInfo stream;
    // The low seven bits hold the number, the rest are flags: 0x8002 is stream 2. The mask also
    // caps the number at 127.
    stream.number = flags & 0x7F;
    if (stream.number == 0)
        throw AsfError("stream number 0");
    if (state.info.Stream(stream.number))
        throw AsfError("stream " + std::to_string(stream.number) + " described twice");
    if (state.info.streams.size() >= kMaxStreams)
        throw AsfError("too many streams");
    if (streamType == ids::kAudioMedia) {
        stream.kind = AsfStreamKind::kAudio;
        stream.mediaType = AudioType(typeSpecific);
    } else if (streamType == ids::kVideoMedia) {
        stream.kind = AsfStreamKind::kVideo;
        // The bit rate may stand in an object not read yet, so 0 holds its place.
        stream.mediaType = VideoType(typeSpecific, 0);
    } else if (streamType == ids::kBinaryMedia) {
        stream.kind = AsfStreamKind::kBinary;
        stream.mediaType = BinaryType(typeSpecific);
    } else {
        // Other stream types (commands, file transfer) are kept as binary media of that type.
        stream.kind = AsfStreamKind::kBinary;
        // Only the major type is filled in; the type-specific data of such a stream is dropped.
        stream.mediaType.majorType = streamType;
    }
    state.info.streams.push_back(std::move(stream));
}

// Keeps the values in `extras` under the stream number instead of writing them to the stream,
// which may not have been read yet.
void ReadExtendedStreamProperties(HeaderState& state, std::span<const uint8_t> body)
{
    ByteReader reader(body);
    reader.U64();  // start time
    reader.U64();  // end time
    StreamExtras extras;
    extras.bitrate = reader.U32();
    extras.bufferWindowMs = reader.U32();
    reader.Skip(4 * 5);  // initial fullness, alternate rate, window and fullness, largest object
    reader.U32();        // flags
    const uint16_t number = reader.U16();
    extras.languageIndex = reader.U16();
    extras.averageTimePerFrame100ns = reader.U64();
    const uint16_t nameCount = reader.U16();
    const uint16_t extensionCount = reader.U16();
    // Names come in several languages and only the first is kept. The others must still be read to
    // reach the fields behind them.
    for (uint16_t i = 0; i < nameCount; ++i) {
        reader.U16();  // language of the name
        const uint16_t bytes = reader.U16();
        std::u16string name = reader.Text(bytes);
        if (i == 0)
            extras.name = std::move(name);
    }
    // Payload extension descriptions are stepped over: a GUID, a 16-bit size, then a length and
    // that many bytes.
    for (uint16_t i = 0; i < extensionCount; ++i) {
        reader.Id();
        reader.U16();
        reader.Skip(reader.U32());
    }
    // This number is a full 16-bit field, not a masked one, so both ends of the range need
    // checking.
    if (number < 1 || number > kMaxStreamNumber)
        throw AsfError("extended stream properties of stream " + std::to_string(number));
    // An embedded stream properties object may follow (streams hidden from old readers).
    if (reader.Remaining() > 0) {
        ForEachObject(reader.Bytes(reader.Remaining()), [&](const Guid& id, std::span<const uint8_t> inner) {
            // A stream already in the list keeps its first description; reading the embedded one
            // as well would throw as a duplicate.
            if (id == ids::kStreamPropertiesObject && !state.info.Stream(number))
                ReadStreamProperties(state, inner);
        });
    }
    // A later object for the same number replaces the earlier one.
    state.extras[number] = std::move(extras);
}

// The order matters: streams refer to a language by its position here. Each tag's length is one
// byte and counts bytes, not characters.
void ReadLanguageList(HeaderState& state, std::span<const uint8_t> body)
{
    ByteReader reader(body);
    const uint16_t count = reader.U16();
    for (uint16_t i = 0; i < count; ++i)
        state.languages.push_back(reader.Text(reader.U8()));
}

void ReadBitrates(HeaderState& state, std::span<const uint8_t> body)
{
    ByteReader reader(body);
    const uint16_t count = reader.U16();
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t flags = reader.U16();
        // If a stream is listed twice, the last rate wins.
        state.bitrates[flags & 0x7F] = reader.U32();
    }
}

// The extension wraps its own list of objects behind a GUID, a 16-bit field and a length. Objects
// other than these two kinds are passed over.
void ReadHeaderExtension(HeaderState& state, std::span<const uint8_t> body)
{
    ByteReader reader(body);
    reader.Id();
    reader.U16();
    const uint32_t dataBytes = reader.U32();
    ForEachObject(reader.Bytes(dataBytes), [&](const Guid& id, std::span<const uint8_t> inner) {
        if (id == ids::kExtendedStreamPropertiesObject)
            ReadExtendedStreamProperties(state, inner);
        else if (id == ids::kLanguageListObject)
            ReadLanguageList(state, inner);
    });
}

// Both content description readers add through here, so the limit covers their sum.
void AddAttribute(HeaderState& state, AsfAttribute attribute)
{
    if (state.info.attributes.size() >= kMaxAttributes)
        throw AsfError("too many attributes");
    state.info.attributes.push_back(std::move(attribute));
}

void ReadContentDescription(HeaderState& state, std::span<const uint8_t> body)
{
    static constexpr const char16_t* kNames[] = {u"Title", u"Author", u"Copyright", u"Description",
                                                 u"Rating"};
    ByteReader reader(body);
    uint16_t lengths[5];
    for (auto& length : lengths)
        length = reader.U16();
    for (int i = 0; i < 5; ++i) {
        const auto bytes = reader.Bytes(lengths[i]);
        if (bytes.empty())
            continue;
        AsfAttribute attribute{kNames[i], AsfAttributeType::kString, {bytes.begin(), bytes.end()}};
        AddAttribute(state, std::move(attribute));
    }
}

void ReadExtendedContentDescription(HeaderState& state, std::span<const uint8_t> body)
{
    ByteReader reader(body);
    const uint16_t count = reader.U16();
    for (uint16_t i = 0; i < count; ++i) {
        AsfAttribute attribute;
        attribute.name = reader.Text(reader.U16());
        const uint16_t type = reader.U16();
        // Checked before the cast, so that `type` holds only declared enumerators. The value's
        // length is not compared with its type.
        if (type > static_cast<uint16_t>(AsfAttributeType::kWord))
            throw AsfError("attribute of unknown type");
        attribute.type = static_cast<AsfAttributeType>(type);
        const auto value = reader.Bytes(reader.U16());
        attribute.value.assign(value.begin(), value.end());
        AddAttribute(state, std::move(attribute));
    }
}

void ReadMarkers(HeaderState& state, std::span<const uint8_t> body)
{
    ByteReader reader(body);
    reader.Id();
    const uint32_t count = reader.U32();
    reader.U16();
    reader.Skip(reader.U16());  // name of the marker list
    // The count is a 32-bit field from the file, so it is bounded before the loop adds anything.
    if (count > kMaxMarkers)
        throw AsfError("too many markers");
    // Marker times include the preroll, here turned from milliseconds into 100 ns units. With a
    // preroll of 3000 ms (30,000,000 units) a stored time of 50,000,000 becomes 20,000,000; a time
    // inside the preroll becomes 0.
    const uint64_t preroll100ns = state.info.totals.prerollMs * 10000;
    for (uint32_t i = 0; i < count; ++i) {
        AsfMarker marker;
        reader.U64();  // byte offset in the data object
        const uint64_t time = reader.U64();
        reader.U16();  // entry length
        reader.U32();  // send time
        reader.U32();  // flags
        const uint32_t chars = reader.U32();
        // The length is in 16-bit characters. Halving what remains, instead of doubling `chars`,
        // cannot overflow where size_t has 32 bits.
        if (chars > reader.Remaining() / 2)
            throw AsfError("marker name runs past its object");
        marker.name = reader.Text(size_t{chars} * 2);
        marker.time100ns = time > preroll100ns ? time - preroll100ns : 0;
        state.info.markers.push_back(std::move(marker));
    }
}

// Must run after all objects are read, since it joins streams, bit rates, extras and languages by
// number and index.
void ApplyExtras(HeaderState& state)
{
    for (auto& stream : state.info.streams) {
        // The rate from the bitrate object takes precedence; the one in the extended properties is
        // used only where that is absent or 0.
        if (auto found = state.bitrates.find(stream.number); found != state.bitrates.end())
            stream.bitrate = found->second;
        const auto found = state.extras.find(stream.number);
        if (found == state.extras.end())
            continue;
        const StreamExtras& extras = found->second;
        if (stream.bitrate == 0)
            stream.bitrate = extras.bitrate;
        stream.bufferWindowMs = extras.bufferWindowMs;
        stream.averageTimePerFrame100ns = extras.averageTimePerFrame100ns;
        stream.name = extras.name;
        if (extras.languageIndex < state.languages.size())
            stream.language = state.languages[extras.languageIndex];
        // Fills the places VideoType left at 0. Eight rectangle fields take bytes 0 to 31, so the
        // bit rate is at 32, the error rate at 36 and the frame time at 40. Other kinds carry a
        // format block without this layout.
        if (stream.kind == AsfStreamKind::kVideo) {
            ByteWriter writer(stream.mediaType.format);
            writer.PatchU32(32, stream.bitrate);
            writer.PatchU64(40, stream.averageTimePerFrame100ns);
        }
    }
}

}  // namespace

AsfFileInfo ParseAsfHeader(std::span<const uint8_t> headerObject)
{
    ByteReader reader(headerObject);
    // The length is tested first, so the GUID and the fixed fields after it are read only when all
    // 30 bytes exist.
    if (reader.Remaining() < kHeaderObjectFixedBytes || reader.Id() != ids::kHeaderObject)
        throw AsfError("not an ASF file");
    const uint64_t size = reader.U64();
    // The span must be exactly one header object, with neither missing nor trailing bytes.
    if (size != headerObject.size())
        throw AsfError("header object size does not match");
    reader.U32();  // object count: the objects themselves say where they end
    reader.U8();
    reader.U8();

    HeaderState state;
    state.info.headerSizeBytes = size;
    // Objects with other ids are skipped, so unknown extensions do not make a file unreadable.
    ForEachObject(reader.Bytes(reader.Remaining()), [&](const Guid& id, std::span<const uint8_t> body) {
        if (id == ids::kFilePropertiesObject)
            ReadFileProperties(state, body);
        else if (id == ids::kStreamPropertiesObject)
            ReadStreamProperties(state, body);
        else if (id == ids::kHeaderExtensionObject)
            ReadHeaderExtension(state, body);
        else if (id == ids::kStreamBitratePropertiesObject)
            ReadBitrates(state, body);
        else if (id == ids::kContentDescriptionObject)
            ReadContentDescription(state, body);
        else if (id == ids::kExtendedContentDescriptionObject)
            ReadExtendedContentDescription(state, body);
        else if (id == ids::kMarkerObject)
            ReadMarkers(state, body);
    });
    if (!state.haveFileProperties)
        throw AsfError("no file properties");
    if (state.info.streams.empty())
        throw AsfError("no streams");
    ApplyExtras(state);
    return state.info;
}

AsfFileInfo ReadAsfHeader(AsfInput& input)
{
    const uint64_t fileSize = input.SizeBytes();
    // Only the GUID and size are read at first, because the size decides how much to load.
    uint8_t start[kObjectHeaderBytes];
    if (fileSize < kObjectHeaderBytes)
        throw AsfError("not an ASF file");
    input.ReadAt(0, start);
    {
        ByteReader reader(start);
        if (reader.Id() != ids::kHeaderObject)
            throw AsfError("not an ASF file");
    }
    // The little-endian 64-bit size follows the 16-byte GUID: low half at 16, high half at 20.
    const uint64_t headerSize = ReadU32(start + 16) | uint64_t{ReadU32(start + 20)} << 32;
    // Bounds the size before it is used for an allocation.
    if (headerSize < kHeaderObjectFixedBytes || headerSize > kMaxHeaderBytes)
        throw AsfError("header object has an impossible size");
    if (headerSize > fileSize)
        throw AsfError("the file is cut off inside its header");
    std::vector<uint8_t> header(static_cast<size_t>(headerSize));
    input.ReadAt(0, header);
    AsfFileInfo info = ParseAsfHeader(header);
    // Offset of the first packet: a header of 5000 bytes puts it at 5050. It is set even when the
    // file ends before that point.
    info.dataOffsetBytes = headerSize + kDataObjectHeaderBytes;

    // A recording cut right after its header, or inside the data object's
    // own header, holds no packets: it reads as an empty recording.
    const uint64_t dataHeadBytes = std::min<uint64_t>(kDataObjectHeaderBytes, fileSize - headerSize);
    uint8_t data[kDataObjectHeaderBytes] = {};
    input.ReadAt(headerSize, std::span<uint8_t>(data, static_cast<size_t>(dataHeadBytes)));
    ByteReader reader(data);
    if (dataHeadBytes >= kGuidBytes && reader.Id() != ids::kDataObject)
        throw AsfError("no data object after the header");
    // The declared size and packet count keep their defaults here, rather than being taken from
    // partly filled bytes.
    if (dataHeadBytes < kDataObjectHeaderBytes)
        return info;
    // 0 while the file is being written; otherwise at least its own header.
    info.dataBytesDeclared = reader.U64();
    if (info.dataBytesDeclared != 0 && info.dataBytesDeclared < kDataObjectHeaderBytes)
        throw AsfError("the data object has an impossible size");
    // The file id is passed over without being compared with the one in the header.
    reader.Id();
    info.dataPacketsDeclared = reader.U64();
    return info;
}

}  // namespace tamo::wmf::asf
