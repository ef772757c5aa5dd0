#include "board/pens/HandwriteStroke.h"

#include <algorithm>

#include "board/common/StoredValues.h"
#include "board/stream/ReadBudget.h"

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

bool InStoredRange(int32_t value)
{
    return value >= -kMaxStoredCoordinate && value <= kMaxStoredCoordinate;
}

void CheckPoints(const BoardPoint& from, const BoardPoint& to)
{
    if (InStoredRange(from.x) && InStoredRange(from.y) && InStoredRange(to.x) && InStoredRange(to.y))
        return;
    CheckStoredCoordinate(from.x, "Point x");
    CheckStoredCoordinate(from.y, "Point y");
    CheckStoredCoordinate(to.x, "Point x");
    CheckStoredCoordinate(to.y, "Point y");
}

// A record without text at `at`, checked whole: tags, empty text and both
// points. False leaves it to the general path.
bool DecodePlain(const unsigned char* at, BoardPoint& from, BoardPoint& to, unsigned char& kind,
                 unsigned char& position)
{
    if (!IsTag(at, StreamTag::Stroke) || !IsTag(at + 2, StreamTag::Char) ||
        !IsTag(at + 5, StreamTag::String) || Le32(at + 7) != 0 || !PointInPlace(at + 11, from) ||
        !PointInPlace(at + 31, to) || !IsTag(at + 51, StreamTag::Char))
        return false;
    kind = at[4];
    position = at[53];
    return true;
}

// Records are the bulk of a board: one without text that lies whole in the
// buffer is checked and taken in one step.
bool ReadPlainInPlace(TaggedStream& stream, HandwriteStroke& stroke)
{
    const unsigned char* at = TakeBuffered(stream, kPlainRecordBytes);
    if (at == nullptr)
        return false;
    unsigned char kind = 0;
    unsigned char position = 0;
    if (!DecodePlain(at, stroke.from, stroke.to, kind, position)) {
        GiveBackBuffered(stream, kPlainRecordBytes);
        return false;
    }
    stroke.kind = kind;
    stroke.position = position;
    CheckPoints(stroke.from, stroke.to);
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

size_t ReadPlainStrokes(TaggedStream& stream, size_t maxCount, PackedStrokes& out)
{
    // A few thousand at a time keep the step within what a stream buffer
    // moves by at once.
    constexpr size_t kMaxRecordsAtOnce = 4096;
    const size_t buffered =
        std::min({maxCount, kMaxRecordsAtOnce, BufferedBytes(stream) / kPlainRecordBytes});
    if (buffered == 0)
        return 0;
    const unsigned char* at = TakeBuffered(stream, buffered * kPlainRecordBytes);
    size_t taken = 0;
    for (; taken < buffered; ++taken, at += kPlainRecordBytes) {
        PackedStroke stroke;
        if (!DecodePlain(at, stroke.from, stroke.to, stroke.kind, stroke.position))
            break;
        CheckPoints(stroke.from, stroke.to);
        if (stream.budget != nullptr)
            stream.budget->TakeStroke();
        out.push_back(stroke);
    }
    GiveBackBuffered(stream, (buffered - taken) * kPlainRecordBytes);
    return taken;
}
