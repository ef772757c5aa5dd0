#include "board/pens/HandwriteStroke.h"

#include "board/common/StoredValues.h"

namespace {

// A record with no text: tag, kind, empty string, two points, position.
constexpr size_t kPlainRecordBytes = 2 + (2 + 1) + (2 + 4) + 2 * (2 + 3 * (2 + 4)) + (2 + 1);

uint16_t Le16(const unsigned char* at)
{
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

int32_t Le32(const unsigned char* at)
{
    return static_cast<int32_t>(static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                                static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24);
}

bool IsTag(const unsigned char* at, StreamTag tag)
{
    return Le16(at) == static_cast<uint16_t>(tag);
}

// A point at `at` whose tags all match; false leaves it to the general path.
bool PointInPlace(const unsigned char* at, BoardPoint& point)
{
    if (!IsTag(at, StreamTag::Point) || !IsTag(at + 2, StreamTag::Int) || !IsTag(at + 8, StreamTag::Int) ||
        !IsTag(at + 14, StreamTag::Int))
        return false;
    point.x = Le32(at + 4);
    point.y = Le32(at + 10);
    point.pressure = Le32(at + 16);
    return true;
}

// Records are the bulk of a board: one without text that lies whole in the
// buffer is checked and taken in one step.
bool ReadPlainInPlace(TaggedStream& stream, HandwriteStroke& stroke)
{
    const unsigned char* at = TakeBuffered(stream, kPlainRecordBytes);
    if (at == nullptr)
        return false;
    if (!IsTag(at, StreamTag::Stroke) || !IsTag(at + 2, StreamTag::Char) ||
        !IsTag(at + 5, StreamTag::String) || Le32(at + 7) != 0 || !PointInPlace(at + 11, stroke.from) ||
        !PointInPlace(at + 31, stroke.to) || !IsTag(at + 51, StreamTag::Char)) {
        GiveBackBuffered(stream, kPlainRecordBytes);
        return false;
    }
    stroke.kind = at[4];
    stroke.position = at[53];
    CheckStoredCoordinate(stroke.from.x, "Point x");
    CheckStoredCoordinate(stroke.from.y, "Point y");
    CheckStoredCoordinate(stroke.to.x, "Point x");
    CheckStoredCoordinate(stroke.to.y, "Point y");
    return true;
}

}  // namespace

TaggedStream& WriteTaggedStroke(TaggedStream& stream, const HandwriteStroke& stroke)
{
    WriteTag(stream, StreamTag::Stroke);
    WriteTaggedChar(stream, static_cast<char>(stroke.kind));
    WriteTaggedString(stream, stroke.text.Get());
    WriteTaggedPoint(stream, stroke.from);
    WriteTaggedPoint(stream, stroke.to);
    return WriteTaggedChar(stream, static_cast<char>(stroke.position));
}

TaggedStream& ReadTaggedStroke(TaggedStream& stream, HandwriteStroke& stroke)
{
    stroke = HandwriteStroke();
    if (ReadPlainInPlace(stream, stroke))
        return stream;
    stroke = HandwriteStroke();
    ReadExpectedTag(stream, StreamTag::Stroke);
    char byte = 0;
    ReadTaggedChar(stream, byte);
    stroke.kind = static_cast<unsigned char>(byte);
    std::string text;
    ReadTaggedString(stream, text);
    stroke.text.Set(std::move(text));
    ReadStoredPoint(stream, stroke.from);
    ReadStoredPoint(stream, stroke.to);
    byte = 0;
    ReadTaggedChar(stream, byte);
    stroke.position = static_cast<unsigned char>(byte);
    return stream;
}
