/*
 * Writes and reads values as a two-byte tag followed by a little-endian payload, so a reader
 * notices when it is out of step with the writer. Scalars go through WriteScalar and ReadScalar,
 * strings add a length, and a point is a tag followed by three tagged ints. Scalar reads first try
 * to take the value straight from the stream buffer's get area; when that fails nothing has been
 * consumed, and the general path starts again from the tag and does the error reporting.
 * Exceptions thrown by the stream buffer are turned into CApException.
 */
#include "board/stream/TaggedStream.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <limits>
#include <type_traits>

#include "board/stream/ApErrorCodes.h"
#include "board/stream/CApException.h"

static_assert(sizeof(float) == 4 && std::numeric_limits<float>::is_iec559,
              "floats travel as IEEE-754 singles");

namespace {

// Strings grow by this much at a time, so a forged length costs no more
// memory than the bytes that really follow it.
constexpr size_t kStringChunkBytes = 64 * 1024;
constexpr uint32_t kReplacementChar = 0xFFFD;

[[noreturn]] void ThrowWrongTag(StreamTag expected, uint16_t found)
{
    char message[64];
    std::snprintf(message, sizeof message, "%u type excepted, but it's a %u", static_cast<unsigned>(expected),
                  static_cast<unsigned>(found));
    throw CApException(kErrIncorrectType, message);
}

[[noreturn]] void ThrowCutShort(StreamTag tag)
{
    // Strings have their own error code, and it also covers a string whose length field is cut
    // off, since ReadLength passes the string's tag.
    if (tag == StreamTag::String || tag == StreamTag::WString) {
        throw CApException(kErrStringLengthMismatch, "String size is matched as serialized");
    }
    char message[64];
    std::snprintf(message, sizeof message, "Data ends inside a %u type value", static_cast<unsigned>(tag));
    throw CApException(kErrIncorrectType, message);
}

[[noreturn]] void ThrowTooLarge()
{
    throw CApException(kErrStringTooLarge, "String size is larger than system capacity");
}

// Sets stream state the way the standard read and write operations would,
// without letting a stream whose exception mask is set throw its own type.
void SetStateQuietly(std::ios& stream, std::ios::iostate state)
{
    // setstate stores the bits before it throws, so the state is set even when the exception is
    // swallowed here.
    try {
        stream.setstate(state);
    } catch (...) {
    }
}

// std::streambuf keeps its buffer pointers protected. Member pointers
// named through a derived class reach them on any stream buffer, which lets
// small values be copied in place instead of through a virtual call.
class BufferAreas : public std::streambuf {
public:
    static char* GetNext(std::streambuf& b) { return (b.*&BufferAreas::gptr)(); }
    static std::ptrdiff_t GetLeft(std::streambuf& b) { return (b.*&BufferAreas::egptr)() - GetNext(b); }
    // gbump and pbump check nothing and take an int: `n` must lie within the area and fit an int.
    static void GetAdvance(std::streambuf& b, size_t n) { (b.*&BufferAreas::gbump)(static_cast<int>(n)); }
    static void GetRetreat(std::streambuf& b, size_t n) { (b.*&BufferAreas::gbump)(-static_cast<int>(n)); }
    static char* PutNext(std::streambuf& b) { return (b.*&BufferAreas::pptr)(); }
    static std::ptrdiff_t PutLeft(std::streambuf& b) { return (b.*&BufferAreas::epptr)() - PutNext(b); }
    static void PutAdvance(std::streambuf& b, size_t n) { (b.*&BufferAreas::pbump)(static_cast<int>(n)); }
};

// The input's buffer when the stream may be read, as istream::read would.
std::streambuf* ReadableBuffer(std::istream& in)
{
    // good() is also false once eofbit is set, so after a short read later reads get no buffer.
    return in.good() ? in.rdbuf() : nullptr;
}

// Takes up to `count` bytes from the stream buffer and returns how many
// arrived; a short read marks the stream ended as istream::read does.
size_t ReadBytes(std::istream& in, void* destination, size_t count)
{
    std::streambuf* buffer = ReadableBuffer(in);
    if (buffer == nullptr)
        return 0;
    if (BufferAreas::GetLeft(*buffer) >= static_cast<std::ptrdiff_t>(count)) {
        std::memcpy(destination, BufferAreas::GetNext(*buffer), count);
        BufferAreas::GetAdvance(*buffer, count);
        return count;
    }
    size_t got = 0;
    try {
        got = static_cast<size_t>(
            buffer->sgetn(static_cast<char*>(destination), static_cast<std::streamsize>(count)));
    } catch (...) {
        SetStateQuietly(in, std::ios::badbit);
        throw CApException(kErrSystemInternal, "Failed to read from the input stream");
    }
    if (got < count)
        SetStateQuietly(in, std::ios::eofbit | std::ios::failbit);
    return got;
}

// Puts out all `count` bytes or throws. A failed stream or a missing buffer gives a null `buffer`
// and so reaches the same error as a short write. After that badbit stays set, and later writes
// fail too until the state is cleared.
void WriteBytes(std::ostream& out, const void* source, size_t count)
{
    std::streambuf* buffer = out.fail() ? nullptr : out.rdbuf();
    if (buffer != nullptr && BufferAreas::PutLeft(*buffer) >= static_cast<std::ptrdiff_t>(count)) {
        std::memcpy(BufferAreas::PutNext(*buffer), source, count);
        BufferAreas::PutAdvance(*buffer, count);
        return;
    }
    bool written = false;
    if (buffer != nullptr) {
        try {
            written = buffer->sputn(static_cast<const char*>(source), static_cast<std::streamsize>(count)) ==
                      static_cast<std::streamsize>(count);
        } catch (...) {
            written = false;
        }
    }
    if (!written) {
        SetStateQuietly(out, std::ios::badbit);
        throw CApException(kErrSystemInternal, "Failed to write to the output stream");
    }
}

void StoreLE16(unsigned char* at, uint16_t value)
{
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
}

void StoreLE32(unsigned char* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// The casts keep plain char from sign-extending: tag 151 is stored as 97 00, and a signed 0x97
// would turn the result into 0xFF97.
uint16_t LoadLE16(const char* at)
{
    return static_cast<uint16_t>(static_cast<unsigned char>(at[0]) | static_cast<unsigned char>(at[1]) << 8);
}

uint32_t LoadLE32(const unsigned char* at)
{
    if constexpr (std::endian::native == std::endian::little) {
        uint32_t value;  // one load, where the compiler would not always merge the bytes
        std::memcpy(&value, at, sizeof value);
        return value;
    }
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

// x and y in one store: a caller that copies the point loads them in one
// piece, and a load spanning two smaller stores waits until both have
// reached the cache.
void StorePoint(BoardPoint& point, uint32_t x, uint32_t y, uint32_t pressure)
{
    static_assert(offsetof(BoardPoint, y) == offsetof(BoardPoint, x) + 4 &&
                  std::is_trivially_copyable_v<BoardPoint>);
    // x must come first in memory, so it is the low half on a little-endian machine and the high
    // half on a big-endian one.
    const uint64_t xy = std::endian::native == std::endian::little ? (x | static_cast<uint64_t>(y) << 32)
                                                                   : (static_cast<uint64_t>(x) << 32 | y);
    std::memcpy(reinterpret_cast<unsigned char*>(&point) + offsetof(BoardPoint, x), &xy, sizeof xy);
    point.pressure = static_cast<int32_t>(pressure);
}

// Tag and payload go out in one piece.
void WriteScalar(TaggedStream& stream, StreamTag tag, const unsigned char* payload, size_t size)
{
    CheckWriting(stream);
    // Room for a tag and at most 4 payload bytes; a wider scalar would overrun it.
    unsigned char bytes[2 + 4];
    StoreLE16(bytes, static_cast<uint16_t>(tag));
    std::memcpy(bytes + 2, payload, size);
    WriteBytes(*stream.out, bytes, 2 + size);
}

// The common case: the whole value lies in the get area and its tag
// matches, so it is checked and taken in place. Anything else (a buffer
// boundary, a wrong tag, the end of the data) takes the general path.
[[gnu::always_inline]] inline bool TakeInPlace(std::istream& in, StreamTag tag, unsigned char* payload,
                                               size_t size)
{
    // Returns false without having consumed anything, so the caller can read the same tag again by
    // the general path.
    std::streambuf* buffer = ReadableBuffer(in);
    if (buffer == nullptr || BufferAreas::GetLeft(*buffer) < static_cast<std::ptrdiff_t>(2 + size))
        return false;
    const char* next = BufferAreas::GetNext(*buffer);
    if (LoadLE16(next) != static_cast<uint16_t>(tag))
        return false;
    // A bare tag comes with a null payload, which memcpy must not be given.
    if (size > 0)
        std::memcpy(payload, next + 2, size);
    BufferAreas::GetAdvance(*buffer, 2 + size);
    return true;
}

void ReadTagSlowly(TaggedStream& stream, StreamTag tag)
{
    unsigned char bytes[2];
    const size_t got = ReadBytes(*stream.in, bytes, 2);
    // Data that has ended reads as tag 0; half a tag is data cut short.
    if (got == 1)
        throw CApException(kErrIncorrectType, "Data ends inside a type tag");
    const uint16_t found = got == 2 ? static_cast<uint16_t>(bytes[0] | bytes[1] << 8) : 0;
    if (found != static_cast<uint16_t>(tag))
        ThrowWrongTag(tag, found);
}

// Starts again at the tag, which TakeInPlace left in the stream. The payload can straddle a buffer
// boundary here, as ReadBytes joins the parts.
[[gnu::noinline]] void ReadScalarSlowly(TaggedStream& stream, StreamTag tag, unsigned char* payload,
                                        size_t size)
{
    ReadTagSlowly(stream, tag);
    if (size > 0 && ReadBytes(*stream.in, payload, size) != size)
        ThrowCutShort(tag);
}

// Inlined into each reader, so that a value in the buffer costs no call.
[[gnu::always_inline]] inline void ReadScalar(TaggedStream& stream, StreamTag tag, unsigned char* payload,
                                              size_t size)
{
    CheckReading(stream);
    if (TakeInPlace(*stream.in, tag, payload, size)) [[likely]]
        return;
    ReadScalarSlowly(stream, tag, payload, size);
}

// The tag and the length, read as one value.
uint32_t ReadLength(TaggedStream& stream, StreamTag tag)
{
    unsigned char bytes[4];
    ReadScalar(stream, tag, bytes, 4);
    const uint32_t length = LoadLE32(bytes);
    // The limit is checked before a caller reserves or reads anything for the body. The length
    // counts bytes for a String and UTF-16 units for a WString.
    if (length > kMaxStringLength)
        ThrowTooLarge();
    return length;
}

// Does not call CheckWriting itself; both string writers do so before they get here.
void WriteLength(TaggedStream& stream, StreamTag tag, uint32_t length)
{
    unsigned char bytes[2 + 4];
    StoreLE16(bytes, static_cast<uint16_t>(tag));
    StoreLE32(bytes + 2, length);
    WriteBytes(*stream.out, bytes, sizeof bytes);
}

// True where wchar_t has two bytes, as on Windows; on Linux it has four and holds a whole code
// point.
constexpr bool kWideIsUtf16 = sizeof(wchar_t) == 2;

bool IsHighSurrogate(uint32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(uint32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

size_t Utf16Length(const wchar_t* text, size_t count)
{
    if constexpr (kWideIsUtf16)
        return count;
    size_t units = count;
    for (size_t i = 0; i < count; ++i) {
        if ((static_cast<uint32_t>(text[i]) >> 16) != 0)
            ++units;  // beyond the BMP: a surrogate pair
    }
    return units;
}

// Collects UTF-16 units into a wide string; where wchar_t holds whole code
// points, a surrogate pair becomes one character.
class WideAppender {
public:
    explicit WideAppender(std::wstring& target) : m_target(target) {}

    // May be called once per chunk: a high surrogate that ends one chunk waits in m_pendingHigh
    // for the first unit of the next. With a two-byte wchar_t the units are copied as they are and
    // nothing waits.
    void AddLittleEndian(const unsigned char* bytes, size_t units)
    {
        if constexpr (kWideIsUtf16) {
            const size_t start = m_target.size();
            m_target.resize(start + units);
            for (size_t i = 0; i < units; ++i) {
                m_target[start + i] = static_cast<wchar_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
            }
        } else {
            for (size_t i = 0; i < units; ++i)
                Add(static_cast<uint32_t>(bytes[2 * i] | bytes[2 * i + 1] << 8));
        }
    }

    // Must be called after the last chunk, or a high surrogate at the very end of the data would
    // be lost. It is kept as a lone character.
    void Finish()
    {
        if (m_pendingHigh != 0)
            m_target.push_back(static_cast<wchar_t>(m_pendingHigh));
        m_pendingHigh = 0;
    }

private:
    void Add(uint32_t unit)
    {
        // A waiting high surrogate is settled before the new unit is looked at. If no low
        // surrogate follows, it is stored alone, and the unit is then handled afresh, since it may
        // itself be a high surrogate.
        if (m_pendingHigh != 0) {
            const uint32_t high = m_pendingHigh;
            m_pendingHigh = 0;
            if (IsLowSurrogate(unit)) {
                // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                m_target.push_back(static_cast<wchar_t>(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00)));
                return;
            }
            m_target.push_back(static_cast<wchar_t>(high));
        }
        if (IsHighSurrogate(unit)) {
            m_pendingHigh = unit;
        } else {
            m_target.push_back(static_cast<wchar_t>(unit));
        }
    }

    std::wstring& m_target;
    // 0 means that none is waiting; a high surrogate is at least 0xD800, so the two cannot be
    // confused.
    uint32_t m_pendingHigh = 0;
};

}  // namespace

// Throws in every case, so it is for callers that already know the stream cannot be written. A
// wrong mode is named before a missing stream.
void ThrowNotWritable(const TaggedStream& stream)
{
    if (stream.mode != StreamMode::Write)
        throw CApException(kErrSystemInternal, "Cannot write to a read stream");
    throw CApException(kErrSystemInternal, "No output stream to write to");
}

void ThrowNotReadable(const TaggedStream& stream)
{
    if (stream.mode != StreamMode::Read)
        throw CApException(kErrSystemInternal, "Cannot read from a write stream");
    throw CApException(kErrSystemInternal, "No input stream to read from");
}

TaggedStream& WriteTag(TaggedStream& stream, StreamTag tag)
{
    CheckWriting(stream);
    unsigned char bytes[2];
    StoreLE16(bytes, static_cast<uint16_t>(tag));
    WriteBytes(*stream.out, bytes, 2);
    return stream;
}

// A payload of size 0 makes ReadScalar check and consume just the two tag bytes.
TaggedStream& ReadExpectedTag(TaggedStream& stream, StreamTag tag)
{
    ReadScalar(stream, tag, nullptr, 0);
    return stream;
}

TaggedStream& WriteTaggedChar(TaggedStream& stream, char value)
{
    const unsigned char payload = static_cast<unsigned char>(value);
    WriteScalar(stream, StreamTag::Char, &payload, 1);
    return stream;
}

// `value` is assigned after ReadScalar returns, so a failed read leaves the caller's variable as
// it was. The other fixed-size readers below that use a local payload keep to the same order.
TaggedStream& ReadTaggedChar(TaggedStream& stream, char& value)
{
    unsigned char payload;
    ReadScalar(stream, StreamTag::Char, &payload, 1);
    value = static_cast<char>(payload);
    return stream;
}

TaggedStream& WriteTaggedWord(TaggedStream& stream, uint16_t value)
{
    unsigned char payload[2];
    StoreLE16(payload, value);
    WriteScalar(stream, StreamTag::Word, payload, 2);
    return stream;
}

TaggedStream& ReadTaggedWord(TaggedStream& stream, uint16_t& value)
{
    unsigned char payload[2];
    ReadScalar(stream, StreamTag::Word, payload, 2);
    value = static_cast<uint16_t>(payload[0] | payload[1] << 8);
    return stream;
}

TaggedStream& WriteTaggedInt(TaggedStream& stream, int32_t value)
{
    unsigned char payload[4];
    // The cast to unsigned keeps the bit pattern, so -2 travels as FE FF FF FF and reads back as
    // -2.
    StoreLE32(payload, static_cast<uint32_t>(value));
    WriteScalar(stream, StreamTag::Int, payload, 4);
    return stream;
}

TaggedStream& ReadTaggedInt(TaggedStream& stream, int32_t& value)
{
    unsigned char payload[4];
    ReadScalar(stream, StreamTag::Int, payload, 4);
    value = static_cast<int32_t>(LoadLE32(payload));
    return stream;
}

TaggedStream& WriteTaggedLong(TaggedStream& stream, long value)
{
    CheckWriting(stream);
    // long has 8 bytes on 64-bit Linux and 4 on Windows, while the stored form has 4. A value such
    // as 3000000000 is refused instead of being cut down to a different number.
    if constexpr (sizeof(long) > sizeof(int32_t)) {
        if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
            throw CApException(kErrSystemInternal, "Long value does not fit in 32 bits");
        }
    }
    return WriteTaggedInt(stream, static_cast<int32_t>(value));
}

TaggedStream& ReadTaggedLong(TaggedStream& stream, long& value)
{
    int32_t stored = 0;
    ReadTaggedInt(stream, stored);
    value = stored;
    return stream;
}

TaggedStream& WriteTaggedUInt(TaggedStream& stream, uint32_t value)
{
    unsigned char payload[4];
    StoreLE32(payload, value);
    WriteScalar(stream, StreamTag::UInt, payload, 4);
    return stream;
}

TaggedStream& ReadTaggedUInt(TaggedStream& stream, uint32_t& value)
{
    unsigned char payload[4];
    ReadScalar(stream, StreamTag::UInt, payload, 4);
    value = LoadLE32(payload);
    return stream;
}

TaggedStream& WriteTaggedFloat(TaggedStream& stream, float value)
{
    uint32_t bits;
    // Copies the bits, not the number: 1.0f is 0x3F800000 and travels as 00 00 80 3F.
    std::memcpy(&bits, &value, 4);
    unsigned char payload[4];
    StoreLE32(payload, bits);
    WriteScalar(stream, StreamTag::Float, payload, 4);
    return stream;
}

TaggedStream& ReadTaggedFloat(TaggedStream& stream, float& value)
{
    unsigned char payload[4];
    ReadScalar(stream, StreamTag::Float, payload, 4);
    const uint32_t bits = LoadLE32(payload);
    std::memcpy(&value, &bits, 4);
    return stream;
}

TaggedStream& WriteTaggedByte(TaggedStream& stream, uint8_t value)
{
    WriteScalar(stream, StreamTag::Byte, &value, 1);
    return stream;
}

TaggedStream& ReadTaggedByte(TaggedStream& stream, uint8_t& value)
{
    ReadScalar(stream, StreamTag::Byte, &value, 1);
    return stream;
}

TaggedStream& WriteTaggedString(TaggedStream& stream, const char* bytes, std::ptrdiff_t length)
{
    CheckWriting(stream);
    // Measuring to the terminator treats null as empty. With an explicit length the bytes may
    // include zeros, and null is accepted just for length 0.
    if (length == kLengthToTerminator) {
        length = bytes != nullptr ? static_cast<std::ptrdiff_t>(std::strlen(bytes)) : 0;
    }
    if (length < 0 || (bytes == nullptr && length != 0)) {
        throw CApException(kErrSystemInternal, "Invalid string length");
    }
    // Checked before the tag goes out, so a refused string leaves the output untouched.
    if (static_cast<uint64_t>(length) > kMaxStringLength)
        ThrowTooLarge();
    WriteLength(stream, StreamTag::String, static_cast<uint32_t>(length));
    if (length > 0)
        WriteBytes(*stream.out, bytes, static_cast<size_t>(length));
    return stream;
}

TaggedStream& WriteTaggedString(TaggedStream& stream, const std::string& value)
{
    // Passing the size keeps zero bytes inside the string, which a search for the terminator would
    // stop at.
    return WriteTaggedString(stream, value.data(), static_cast<std::ptrdiff_t>(value.size()));
}

TaggedStream& ReadTaggedString(TaggedStream& stream, std::string& value)
{
    const uint32_t length = ReadLength(stream, StreamTag::String);
    value.clear();
    // A string that lies whole in the buffer is taken from there at once.
    std::streambuf* buffer = ReadableBuffer(*stream.in);
    if (buffer != nullptr && BufferAreas::GetLeft(*buffer) >= static_cast<std::ptrdiff_t>(length)) {
        value.assign(BufferAreas::GetNext(*buffer), length);
        BufferAreas::GetAdvance(*buffer, length);
        return stream;
    }
    // At most 64 KiB is set aside on the word of the length field; the rest grows as bytes arrive.
    // A length of 150000 is read as 65536, 65536 and 18928.
    value.reserve(std::min<size_t>(length, kStringChunkBytes));
    size_t remaining = length;
    while (remaining > 0) {
        const size_t chunk = std::min(remaining, kStringChunkBytes);
        const size_t start = value.size();
        value.resize(start + chunk);
        const size_t got = ReadBytes(*stream.in, value.data() + start, chunk);
        if (got != chunk) {
            // Trims the zero bytes that resize added, so `value` holds just what arrived when the
            // exception leaves.
            value.resize(start + got);
            ThrowCutShort(StreamTag::String);
        }
        remaining -= chunk;
    }
    return stream;
}

TaggedStream& WriteTaggedWString(TaggedStream& stream, const wchar_t* text, std::ptrdiff_t count)
{
    CheckWriting(stream);
    if (count == kLengthToTerminator)
        count = text != nullptr ? static_cast<std::ptrdiff_t>(std::wcslen(text)) : 0;
    if (count < 0 || (text == nullptr && count != 0)) {
        throw CApException(kErrSystemInternal, "Invalid string length");
    }
    const size_t units = Utf16Length(text, static_cast<size_t>(count));
    if (units > kMaxStringLength)
        ThrowTooLarge();
    WriteLength(stream, StreamTag::WString, static_cast<uint32_t>(units));

    // Units are gathered here so that the stream is written in pieces of up to 4096 bytes, which
    // is 2048 units, instead of two bytes at a time.
    unsigned char chunk[4096];
    size_t used = 0;
    auto put = [&](uint32_t unit) {
        if (used + 2 > sizeof chunk) {
            WriteBytes(*stream.out, chunk, used);
            used = 0;
        }
        StoreLE16(chunk + used, static_cast<uint16_t>(unit));
        used += 2;
    };
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        uint32_t c = static_cast<uint32_t>(text[i]);
        if (!kWideIsUtf16 && c > 0xFFFF) {
            if (c > 0x10FFFF)
                c = kReplacementChar;
            if (c > 0xFFFF) {
                // U+1F600 minus 0x10000 is 0xF600: its upper bits give 0xD800 + 0x3D = D83D, its
                // lower ten bits 0xDC00 + 0x200 = DE00.
                put(0xD800 + ((c - 0x10000) >> 10));
                put(0xDC00 + ((c - 0x10000) & 0x3FF));
                continue;
            }
        }
        put(c);
    }
    if (used > 0)
        WriteBytes(*stream.out, chunk, used);
    return stream;
}

TaggedStream& WriteTaggedWString(TaggedStream& stream, const std::wstring& value)
{
    return WriteTaggedWString(stream, value.data(), static_cast<std::ptrdiff_t>(value.size()));
}

TaggedStream& ReadTaggedWString(TaggedStream& stream, std::wstring& value)
{
    const uint32_t units = ReadLength(stream, StreamTag::WString);
    value.clear();
    value.reserve(std::min<size_t>(units, kStringChunkBytes / 2));
    WideAppender appender(value);
    unsigned char chunk[4096];
    size_t remainingBytes = static_cast<size_t>(units) * 2;
    while (remainingBytes > 0) {
        // Both the total and the chunk size are even, so no unit is split between two chunks. 3000
        // units are read as 4096 and 1904 bytes.
        const size_t want = std::min(remainingBytes, sizeof chunk);
        const size_t got = ReadBytes(*stream.in, chunk, want);
        // After a short read, got / 2 drops a trailing odd byte; the whole units that arrived are
        // still delivered before the exception.
        appender.AddLittleEndian(chunk, got / 2);
        if (got != want) {
            appender.Finish();
            ThrowCutShort(StreamTag::WString);
        }
        remainingBytes -= want;
    }
    appender.Finish();
    return stream;
}

// Hands out a pointer into the stream's own buffer, without a copy. Rely on it only until the next
// read, which may refill the buffer. Null means that fewer than `count` bytes are buffered or the
// stream is not good; nothing is consumed then, and the caller can fall back to ordinary reads.
const unsigned char* TakeBuffered(TaggedStream& stream, size_t count)
{
    CheckReading(stream);
    std::streambuf* buffer = ReadableBuffer(*stream.in);
    if (buffer == nullptr || BufferAreas::GetLeft(*buffer) < static_cast<std::ptrdiff_t>(count))
        return nullptr;
    const auto* at = reinterpret_cast<const unsigned char*>(BufferAreas::GetNext(*buffer));
    BufferAreas::GetAdvance(*buffer, count);
    return at;
}

// Counts just the get area and does not refill it, so 0 does not prove that the data is over.
size_t BufferedBytes(TaggedStream& stream)
{
    CheckReading(stream);
    std::streambuf* buffer = ReadableBuffer(*stream.in);
    return buffer != nullptr ? static_cast<size_t>(BufferAreas::GetLeft(*buffer)) : 0;
}

// Undoes part or all of a TakeBuffered. `count` must not exceed what was taken since the buffer
// was last refilled, as the pointer is moved back without a check.
void GiveBackBuffered(TaggedStream& stream, size_t count)
{
    CheckReading(stream);
    BufferAreas::GetRetreat(*stream.in->rdbuf(), count);
}

// Takes 20 bytes: the point's tag, then three ints of 2 + 4 bytes each. The quick path of
// ReadTaggedPoint depends on exactly this layout.
TaggedStream& WriteTaggedPoint(TaggedStream& stream, const BoardPoint& point)
{
    WriteTag(stream, StreamTag::Point);
    WriteTaggedInt(stream, point.x);
    WriteTaggedInt(stream, point.y);
    return WriteTaggedInt(stream, point.pressure);
}

TaggedStream& ReadTaggedPoint(TaggedStream& stream, BoardPoint& point)
{
    // Points are the bulk of a board: a whole one in the buffer is taken at once.
    constexpr size_t kPointBytes = 2 + 3 * (2 + 4);
    CheckReading(stream);
    std::streambuf* buffer = ReadableBuffer(*stream.in);
    if (buffer != nullptr && BufferAreas::GetLeft(*buffer) >= static_cast<std::ptrdiff_t>(kPointBytes)) {
        const char* next = BufferAreas::GetNext(*buffer);
        constexpr uint16_t kInt = static_cast<uint16_t>(StreamTag::Int);
        // The tags sit at offsets 0, 2, 8 and 14, the values at 4, 10 and 16. All four tags are
        // checked before anything is consumed, so a mismatch is left for the general path to
        // report.
        if (LoadLE16(next) == static_cast<uint16_t>(StreamTag::Point) && LoadLE16(next + 2) == kInt &&
            LoadLE16(next + 8) == kInt && LoadLE16(next + 14) == kInt) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(next);
            StorePoint(point, LoadLE32(bytes + 4), LoadLE32(bytes + 10), LoadLE32(bytes + 16));
            BufferAreas::GetAdvance(*buffer, kPointBytes);
            return stream;
        }
    }
    ReadExpectedTag(stream, StreamTag::Point);
    ReadTaggedInt(stream, point.x);
    ReadTaggedInt(stream, point.y);
    return ReadTaggedInt(stream, point.pressure);
}
