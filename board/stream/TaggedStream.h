#pragma once
// The program's binary serialisation: every value is a 16-bit little-endian
// type tag followed by its payload, and every read checks the tag before it
// takes the value. Board files, the settings file, board events and element
// ids all rest on it.
//
// Every failure is a CApException (codes in board/stream/ApErrorCodes.h);
// nothing else escapes, whatever the bytes read. Operations return the
// stream so that calls chain. The stream does no buffering and owns nothing.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "board/stream/BoardPoint.h"

class ReadBudget;
class RecordArena;

enum class StreamMode : int32_t { Read = 0, Write = 1 };

// The type tags. Composite records have no length field: their bodies are
// sequences of tagged values that only their own reader can step over.
enum class StreamTag : uint16_t {
    Char = 1,
    Word = 4,
    Int = 5,  // int and long values alike, 32 bits
    UInt = 6,
    Float = 7,
    String = 16,
    WString = 17,
    Byte = 18,
    Pen = 42,
    Settings = 55,
    Point = 103,
    Page = 148,
    Document = 149,
    Element = 151,
    Picture = 163,
    Stroke = 164,
    Collection = 177,
};

// Longest string in bytes, or wide string in UTF-16 units, on both sides.
constexpr uint32_t kMaxStringLength = 0x1000000;
// Length argument meaning "up to the terminating zero".
constexpr std::ptrdiff_t kLengthToTerminator = -1;

// A plain record built on the stack around a byte stream the caller owns
// and keeps alive. One thread at a time.
struct TaggedStream {
    StreamMode mode = StreamMode::Read;
    std::istream* in = nullptr;    // reading only
    std::ostream* out = nullptr;   // writing only
    ReadBudget* budget = nullptr;  // reading a whole board: bounds what it creates
    RecordArena* arena = nullptr;  // reading a page: where its bulk records live

    static TaggedStream Reader(std::istream& source) { return {StreamMode::Read, &source, nullptr}; }
    static TaggedStream Writer(std::ostream& target) { return {StreamMode::Write, nullptr, &target}; }
};

// Direction checks (26000); composite records call them before each field
// they handle themselves. Inline, as they run before every value; what
// they throw is made out of line.
[[noreturn]] void ThrowNotWritable(const TaggedStream& stream);
[[noreturn]] void ThrowNotReadable(const TaggedStream& stream);
inline void CheckWriting(const TaggedStream& stream)
{
    if (stream.mode != StreamMode::Write || stream.out == nullptr) [[unlikely]]
        ThrowNotWritable(stream);
}
inline void CheckReading(const TaggedStream& stream)
{
    if (stream.mode != StreamMode::Read || stream.in == nullptr) [[unlikely]]
        ThrowNotReadable(stream);
}

// Tag framing for composite records: writes the tag, or reads it and throws
// 26001 unless it is the expected one.
TaggedStream& WriteTag(TaggedStream& stream, StreamTag tag);
TaggedStream& ReadExpectedTag(TaggedStream& stream, StreamTag tag);

TaggedStream& WriteTaggedChar(TaggedStream& stream, char value);
TaggedStream& ReadTaggedChar(TaggedStream& stream, char& value);

TaggedStream& WriteTaggedWord(TaggedStream& stream, uint16_t value);
TaggedStream& ReadTaggedWord(TaggedStream& stream, uint16_t& value);

TaggedStream& WriteTaggedInt(TaggedStream& stream, int32_t value);
TaggedStream& ReadTaggedInt(TaggedStream& stream, int32_t& value);

// Same bytes as the int form; `long` so that LONG fields bind on Windows.
// A value outside 32 bits (possible only where long is wider) throws 26000.
TaggedStream& WriteTaggedLong(TaggedStream& stream, long value);
TaggedStream& ReadTaggedLong(TaggedStream& stream, long& value);

TaggedStream& WriteTaggedUInt(TaggedStream& stream, uint32_t value);
TaggedStream& ReadTaggedUInt(TaggedStream& stream, uint32_t& value);

TaggedStream& WriteTaggedFloat(TaggedStream& stream, float value);
TaggedStream& ReadTaggedFloat(TaggedStream& stream, float& value);

TaggedStream& WriteTaggedByte(TaggedStream& stream, uint8_t value);
TaggedStream& ReadTaggedByte(TaggedStream& stream, uint8_t& value);

// Narrow strings are bytes as they are, with a 32-bit length and no
// terminator. A string longer than kMaxStringLength throws 26002. On
// reading, the target grows as the bytes arrive; a string cut short throws
// 26003 and leaves the bytes that did arrive in the target.
TaggedStream& WriteTaggedString(TaggedStream& stream, const char* bytes, std::ptrdiff_t length);
TaggedStream& WriteTaggedString(TaggedStream& stream, const std::string& value);
TaggedStream& ReadTaggedString(TaggedStream& stream, std::string& value);

// Wide strings travel as UTF-16LE units with a 32-bit unit count. Where
// wchar_t is wider than 16 bits (the native test build) characters beyond
// the BMP become surrogate pairs on writing and are joined again on reading.
TaggedStream& WriteTaggedWString(TaggedStream& stream, const wchar_t* text, std::ptrdiff_t count);
TaggedStream& WriteTaggedWString(TaggedStream& stream, const std::wstring& value);
TaggedStream& ReadTaggedWString(TaggedStream& stream, std::wstring& value);

// Readers of bulk records (stroke segments) check a whole record in place:
// TakeBuffered takes the next `count` bytes when the input's buffer already
// holds them all and returns where they lie, else takes nothing and returns
// nullptr (then the record is read value by value). Bytes that turn out not
// to be the expected record go back with GiveBackBuffered before any other
// read.
const unsigned char* TakeBuffered(TaggedStream& stream, size_t count);
// How many bytes the input's buffer holds ahead of the reader; 0 when the
// stream may not be read.
size_t BufferedBytes(TaggedStream& stream);
void GiveBackBuffered(TaggedStream& stream, size_t count);

// Tag 103, then x, y and the third value as tagged ints.
TaggedStream& WriteTaggedPoint(TaggedStream& stream, const BoardPoint& point);
TaggedStream& ReadTaggedPoint(TaggedStream& stream, BoardPoint& point);
