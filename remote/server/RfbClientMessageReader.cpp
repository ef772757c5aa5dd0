/*
 * Turns the viewer's byte stream into ClientMessage values, one for each call of Read. The type
 * byte selects a branch that consumes exactly the rest of that message, so the next call starts on
 * a type byte again. Fixed parts are read first, and a length or count found there is checked
 * before the variable part is read. A refused message throws with the stream possibly in
 * mid-message, so reading can't resume after it.
 */
#include "remote/server/RfbClientMessageReader.h"

#include <algorithm>
#include <string>

#include "remote/rfb/CAvException.h"
#include "remote/server/IRfbServerLink.h"
#include "remote/server/RfbServerLimits.h"
#include "remote/stream/RfbWire.h"

namespace morvu {

namespace {

enum ClientMessageType : std::uint8_t {
    kSetPixelFormat = 0,
    kSetEncodings = 2,
    kUpdateRequest = 3,
    kKeyEvent = 4,
    kPointerEvent = 5,
    kCutText = 6,
};

// Position of the highest set bit, counted from 1: 31 gives 5, 255 gives 8, and 0 gives 0.
int BitsOf(std::uint16_t max)
{
    int bits = 0;
    for (; max; max >>= 1)
        ++bits;
    return bits;
}

}  // namespace

bool IsServablePixelFormat(const PixelFormat& format)
{
    if (format.bitsPerPixel != 8 && format.bitsPerPixel != 16 && format.bitsPerPixel != 32)
        return false;
    if (!format.trueColour)
        return false;
    const struct {
        std::uint16_t max;
        std::uint8_t shift;
    } components[] = {{format.redMax, format.redShift},
                      {format.greenMax, format.greenShift},
                      {format.blueMax, format.blueShift}};
    for (const auto& c : components) {
        // The component's top bit must lie inside the pixel. With 16 bits per pixel, max 31 at
        // shift 11 ends at 11 + 5 = 16 and passes; shift 12 would end at 17 and is refused.
        if (c.max == 0 || c.shift + BitsOf(c.max) > format.bitsPerPixel)
            return false;
    }
    return true;
}

ClientMessage RfbClientMessageReader::Read()
{
    std::uint8_t type = 0;
    m_link.ReadExact(&type, 1);
    ClientMessage message;
    switch (type) {
        case kSetPixelFormat:
            ReadPixelFormat(message);
            break;
        case kSetEncodings:
            ReadEncodings(message);
            break;
        case kUpdateRequest:
            ReadUpdateRequest(message);
            break;
        case kKeyEvent: {
            // The event is dropped, but its 7 bytes must still be consumed or they would be read
            // as the next message.
            std::uint8_t rest[7];
            m_link.ReadExact(rest, sizeof rest);
            message.kind = ClientMessageKind::KeyEvent;
            break;
        }
        case kPointerEvent: {
            std::uint8_t rest[5];
            m_link.ReadExact(rest, sizeof rest);
            message.kind = ClientMessageKind::PointerEvent;
            break;
        }
        case kCutText:
            SkipCutText();
            message.kind = ClientMessageKind::CutText;
            break;
        default:
            // An unknown type has an unknown length, so it can't be skipped to find the next
            // message.
            throw InvalidMessageException("Unknown client message type " + std::to_string(type));
    }
    return message;
}

void RfbClientMessageReader::ReadPixelFormat(ClientMessage& message)
{
    // Three padding bytes, then the 16-byte pixel format, hence the offset of 3 below.
    std::uint8_t rest[19];
    m_link.ReadExact(rest, sizeof rest);
    PixelFormat& pf = message.format;
    pf = PixelFormat::FromWire(rest + 3);
    // The wire may carry another nonzero value as true; flags become 0 or 1 and padding zero, so
    // equal formats also have equal bytes.
    pf.bigEndian = pf.bigEndian ? 1 : 0;
    pf.trueColour = pf.trueColour ? 1 : 0;
    pf.padding[0] = pf.padding[1] = pf.padding[2] = 0;
    if (!IsServablePixelFormat(pf))
        throw InvalidMessageException("Pixel format not served");
    message.kind = ClientMessageKind::SetPixelFormat;
}

void RfbClientMessageReader::ReadEncodings(ClientMessage& message)
{
    std::uint8_t rest[3];
    m_link.ReadExact(rest, sizeof rest);
    // One padding byte precedes the count. The limit of 512 keeps the buffer below at 2048 bytes
    // or less; a count of 0 is valid and gives an empty list.
    const std::uint16_t count = rfbwire::ReadU16(rest + 1);
    if (count > kMaxClientEncodings)
        throw InvalidMessageException("Too many encodings");
    std::vector<std::uint8_t> wire(static_cast<std::size_t>(count) * 4);
    if (count)
        m_link.ReadExact(wire.data(), wire.size());
    message.encodings.reserve(count);
    // Encodings are signed, since pseudo-encodings are negative: 0xFFFFFF21 becomes -223.
    for (std::size_t i = 0; i < count; ++i)
        message.encodings.push_back(static_cast<std::int32_t>(rfbwire::ReadU32(wire.data() + i * 4)));
    message.kind = ClientMessageKind::SetEncodings;
}

void RfbClientMessageReader::ReadUpdateRequest(ClientMessage& message)
{
    std::uint8_t rest[9];
    m_link.ReadExact(rest, sizeof rest);
    message.update = rest[0] ? UpdateKind::Incremental : UpdateKind::Full;
    // Position and size come straight from the viewer and aren't checked against the screen here;
    // RfbServerSession clips the area before it uses it.
    message.area = Rect::FromSize(rfbwire::ReadU16(rest + 1), rfbwire::ReadU16(rest + 3),
                                  rfbwire::ReadU16(rest + 5), rfbwire::ReadU16(rest + 7));
    message.kind = ClientMessageKind::UpdateRequest;
}

void RfbClientMessageReader::SkipCutText()
{
    std::uint8_t rest[7];
    m_link.ReadExact(rest, sizeof rest);
    std::uint32_t left = rfbwire::ReadU32(rest + 3);
    if (left > kMaxClientCutTextBytes)
        throw InvalidMessageException("Cut text too long");
    std::uint8_t chunk[kCutTextChunkBytes];
    // Uses one fixed buffer whatever the length: 10000 bytes are read as 4096, 4096 and 1808.
    while (left) {
        const std::size_t n = std::min<std::size_t>(left, sizeof chunk);
        m_link.ReadExact(chunk, n);
        left -= static_cast<std::uint32_t>(n);
    }
}

}  // namespace morvu
