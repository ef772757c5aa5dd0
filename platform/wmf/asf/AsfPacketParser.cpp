/*
 * Takes one data packet apart into payloads that point into the packet's own bytes. ParseAsfPacket
 * reads the flags and length fields, works out where the padding starts, and calls ReadPayload
 * once or once per counted payload. ReadPayload moves the shared reader forward, so payloads must
 * be read in order, and it appends to the caller's list. When an error is thrown, that list may
 * already hold payloads read before it.
 */
#include "platform/wmf/asf/AsfPacketParser.h"

#include "platform/wmf/asf/AsfError.h"
#include "platform/wmf/asf/ByteReader.h"

namespace tamo::wmf::asf {
namespace {

constexpr uint8_t kErrorCorrectionPresent = 0x80;
constexpr uint8_t kErrorCorrectionLengthMask = 0x0F;
constexpr uint8_t kMultiplePayloads = 0x01;
constexpr uint8_t kKeyFrameBit = 0x80;
constexpr uint8_t kStreamNumberMask = 0x7F;
constexpr uint8_t kPayloadCountMask = 0x3F;
constexpr uint32_t kCompressedReplicatedBytes = 1;
constexpr uint32_t kMinReplicatedBytes = 8;

// Two-bit width codes for the payload header fields, as ByteReader::Sized takes them: absent, 8,
// 16 or 32 bits. All payloads of a packet share them.
struct PropertyTypes {
    unsigned replicated;
    unsigned offset;
    unsigned objectNumber;
    unsigned streamNumber;
};

// Reads one payload's header and data, expanding a compressed payload into
// its sub-payloads, each a whole media object.
void ReadPayload(ByteReader& reader, const PropertyTypes& types, unsigned payloadLengthType, size_t end,
                 std::vector<AsfPayload>& payloads)
{
    AsfPayload payload;
    const uint8_t streamByte = static_cast<uint8_t>(reader.Sized(types.streamNumber));
    payload.streamNumber = streamByte & kStreamNumberMask;
    payload.keyFrame = (streamByte & kKeyFrameBit) != 0;
    payload.objectNumber = reader.Sized(types.objectNumber);
    // For an ordinary payload this is the offset within the media object; for a compressed one it
    // is the presentation time.
    const uint32_t offsetOrTime = reader.Sized(types.offset);
    const uint32_t replicatedBytes = reader.Sized(types.replicated);
    uint8_t timeDelta = 0;
    // A replicated length of 1 marks a compressed payload, and that one byte is the time step.
    if (replicatedBytes == kCompressedReplicatedBytes) {
        timeDelta = reader.U8();
    } else if (replicatedBytes >= kMinReplicatedBytes) {
        const auto replicated = reader.Bytes(replicatedBytes);
        ByteReader fields(replicated);
        payload.objectSizeBytes = fields.U32();
        payload.presentationMs = fields.U32();
        payload.objectOffset = offsetOrTime;
    } else {
        // Lengths 0 and 2 to 7 cannot hold the two 32-bit fields.
        throw AsfError("payload without object size and time");
    }
    if (reader.Position() > end)
        throw AsfError("payload header runs into the padding");
    // Without a length field the payload takes everything up to the padding.
    size_t length = end - reader.Position();
    if (payloadLengthType != 0) {
        length = reader.Sized(payloadLengthType);
        // The length field itself may cross `end`, so the position is tested before subtracting.
        if (reader.Position() > end || length > end - reader.Position())
            throw AsfError("payload longer than its packet");
    }
    const auto data = reader.Bytes(length);

    if (replicatedBytes != kCompressedReplicatedBytes) {
        // Offset first again, so that the remaining object size cannot wrap.
        if (payload.objectOffset > payload.objectSizeBytes ||
            length > payload.objectSizeBytes - payload.objectOffset)
            throw AsfError("payload runs past the end of its media object");
        payload.data = data;
        payloads.push_back(payload);
        return;
    }
    // Compressed: [size byte][object] repeated; times step by the delta.
    ByteReader sub(data);
    // With time 1000, delta 40 and first object number 7, the sub-payloads are object 7 at 1000
    // ms, 8 at 1040 and 9 at 1080. All share the key frame flag.
    payload.presentationMs = offsetOrTime;
    while (sub.Remaining() > 0) {
        const uint8_t size = sub.U8();
        payload.data = sub.Bytes(size);
        payload.objectSizeBytes = size;
        payload.objectOffset = 0;
        payloads.push_back(payload);
        ++payload.objectNumber;
        payload.presentationMs += timeDelta;
    }
}

}  // namespace

AsfPacketInfo ParseAsfPacket(std::span<const uint8_t> packet, std::vector<AsfPayload>& payloads)
{
    payloads.clear();
    ByteReader reader(packet);
    uint8_t lengthFlags = reader.U8();
    // The low four bits give the number of error correction bytes to skip; the real length flags
    // follow them.
    if (lengthFlags & kErrorCorrectionPresent) {
        reader.Skip(lengthFlags & kErrorCorrectionLengthMask);
        lengthFlags = reader.U8();
    }
    const uint8_t propertyFlags = reader.U8();
    // Two bits each, lowest first: 0x5D gives replicated 1, offset 3, object number 1 and stream
    // number 1.
    const PropertyTypes types{propertyFlags & 3u, (propertyFlags >> 2) & 3u, (propertyFlags >> 4) & 3u,
                              (propertyFlags >> 6) & 3u};
    if (types.streamNumber == 0)
        throw AsfError("packet payloads without stream numbers");
    const unsigned packetLengthType = (lengthFlags >> 5) & 3u;
    // The fields are stored as packet length, sequence, padding, which is not the order of their
    // bits in the flags.
    const uint32_t explicitLength = reader.Sized(packetLengthType);
    reader.Sized((lengthFlags >> 1) & 3u);  // sequence
    const uint32_t padding = reader.Sized((lengthFlags >> 3) & 3u);
    AsfPacketInfo info;
    info.sendTimeMs = reader.U32();
    info.durationMs = reader.U16();

    // A shorter explicit length means the rest of the fixed-size packet is padding too.
    size_t length = packet.size();
    if (packetLengthType != 0) {
        // A length that cannot hold the packet's own header, or that runs past
        // the packet, says the packet is damaged: nothing in it can be trusted.
        if (explicitLength < reader.Position() || explicitLength > packet.size()) {
            info.damaged = true;
            return info;
        }
        length = explicitLength;
    }
    // Payload data must end after the fields read so far. In an 8000-byte packet with explicit
    // length 3000 and padding 100, `end` is 2900.
    if (padding > length || length - padding < reader.Position())
        throw AsfError("packet padding longer than the packet");
    const size_t end = length - padding;

    if (lengthFlags & kMultiplePayloads) {
        const uint8_t payloadFlags = reader.U8();
        // Low six bits count the payloads, top two give the width of their length field: 0x83
        // means three payloads with 16-bit lengths.
        const unsigned count = payloadFlags & kPayloadCountMask;
        const unsigned lengthType = payloadFlags >> 6;
        if (lengthType == 0)
            throw AsfError("multiple payloads without lengths");
        for (unsigned i = 0; i < count; ++i)
            ReadPayload(reader, types, lengthType, end, payloads);
    } else {
        ReadPayload(reader, types, 0, end, payloads);
    }
    return info;
}

}  // namespace tamo::wmf::asf
