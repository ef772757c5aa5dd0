#include "board/pens/HandwriteStroke.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "board/common/StoredValues.h"
#include "board/stream/ReadBudget.h"

static_assert(std::endian::native == std::endian::little, "plain records are recognised by word loads");

namespace {

// A record with no text: tag, kind, empty string, two points, position.
constexpr size_t kPlainRecordBytes = kMinStrokeRecordBytes;

int32_t Le32(const unsigned char* at)
{
    return static_cast<int32_t>(static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                                static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24);
}

// The bytes every plain record shares whatever its values (the tags and the
// empty text's length), as 64-bit words to compare under a mask: a record is
// recognised in a few compares instead of one per tag.
struct PlainShape {
    static constexpr size_t kWords = 7;
    // Word starts; the last overlaps the one before to end with the record.
    static constexpr size_t kWordAt[kWords] = {0, 8, 16, 24, 32, 40, kPlainRecordBytes - 8};
    uint64_t expected[kWords] = {};
    uint64_t mask[kWords] = {};
};

constexpr PlainShape MakePlainShape()
{
    unsigned char bytes[kPlainRecordBytes] = {};
    bool fixed[kPlainRecordBytes] = {};
    const auto tag = [&](size_t at, StreamTag value) {
        bytes[at] = static_cast<unsigned char>(static_cast<uint16_t>(value) & 0xFF);
        bytes[at + 1] = static_cast<unsigned char>(static_cast<uint16_t>(value) >> 8);
        fixed[at] = fixed[at + 1] = true;
    };
    tag(0, StreamTag::Stroke);
    tag(2, StreamTag::Char);
    tag(5, StreamTag::String);
    for (size_t i = 7; i < 11; ++i)
        fixed[i] = true;  // text length 0
    for (const size_t point : {size_t{11}, size_t{31}}) {
        tag(point, StreamTag::Point);
        for (size_t value = 0; value < 3; ++value)
            tag(point + 2 + 6 * value, StreamTag::Int);
    }
    tag(51, StreamTag::Char);
    // Words as a load on this (little-endian) machine sees them.
    PlainShape shape;
    for (size_t w = 0; w < PlainShape::kWords; ++w) {
        for (size_t i = 0; i < 8; ++i) {
            const size_t at = PlainShape::kWordAt[w] + i;
            shape.expected[w] |= uint64_t{bytes[at]} << (8 * i);
            shape.mask[w] |= uint64_t{fixed[at] ? 0xFFu : 0u} << (8 * i);
        }
    }
    return shape;
}

constexpr PlainShape kPlainShape = MakePlainShape();

uint64_t Load64(const unsigned char* at)
{
    uint64_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

bool InStoredRange(int32_t value)
{
    return value >= -kMaxStoredCoordinate && value <= kMaxStoredCoordinate;
}

// Whether the record at `at` has the plain form: tags, empty text. Anything
// else is left to the general path.
[[gnu::always_inline]] inline bool IsPlainRecord(const unsigned char* at)
{
    const auto differs = [at](size_t w) {
        return (Load64(at + PlainShape::kWordAt[w]) ^ kPlainShape.expected[w]) & kPlainShape.mask[w];
    };
    return (differs(0) | differs(1) | differs(2) | differs(3) | differs(4) | differs(5) | differs(6)) == 0;
}

// Out of the record loop: only a point out of range comes here.
[[gnu::noinline]] void CheckPlainPointsApart(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY)
{
    CheckStoredCoordinate(fromX, "Point x");
    CheckStoredCoordinate(fromY, "Point y");
    CheckStoredCoordinate(toX, "Point x");
    CheckStoredCoordinate(toY, "Point y");
}

// The values of a plain record, written straight into `stroke`; points
// beyond the stored-coordinate limit throw 26005.
[[gnu::always_inline]] inline void TakePlainValues(const unsigned char* at, PlainStroke& stroke)
{
    stroke.kind = at[4];
    stroke.fromX = Le32(at + 15);
    stroke.fromY = Le32(at + 21);
    stroke.fromPressure = Le32(at + 27);
    stroke.toX = Le32(at + 35);
    stroke.toY = Le32(at + 41);
    stroke.toPressure = Le32(at + 47);
    stroke.position = at[53];
    if (!InStoredRange(stroke.fromX) || !InStoredRange(stroke.fromY) || !InStoredRange(stroke.toX) ||
        !InStoredRange(stroke.toY))
        CheckPlainPointsApart(stroke.fromX, stroke.fromY, stroke.toX, stroke.toY);
}

// Records are the bulk of a board: one without text that lies whole in the
// buffer is checked and taken in one step.
bool ReadPlainInPlace(TaggedStream& stream, HandwriteStroke& stroke)
{
    const unsigned char* at = TakeBuffered(stream, kPlainRecordBytes);
    if (at == nullptr)
        return false;
    if (!IsPlainRecord(at)) {
        GiveBackBuffered(stream, kPlainRecordBytes);
        return false;
    }
    PlainStroke plain;
    TakePlainValues(at, plain);
    stroke.kind = plain.kind;
    stroke.from = plain.From();
    stroke.to = plain.To();
    stroke.position = plain.position;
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

size_t ReadPlainStrokes(TaggedStream& stream, std::span<PlainStroke> out)
{
    const size_t buffered = std::min(out.size(), BufferedBytes(stream) / kPlainRecordBytes);
    if (buffered == 0)
        return 0;
    const unsigned char* at = TakeBuffered(stream, buffered * kPlainRecordBytes);
    size_t taken = 0;
    for (; taken < buffered; ++taken, at += kPlainRecordBytes) {
        if (!IsPlainRecord(at))
            break;
        if (stream.budget != nullptr)
            stream.budget->TakeStroke();
        TakePlainValues(at, out[taken]);
    }
    GiveBackBuffered(stream, (buffered - taken) * kPlainRecordBytes);
    return taken;
}
