#include "board/stream/TaggedStream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <limits>

#include "board/stream/ApErrorCodes.h"
#include "board/stream/CApException.h"

static_assert(sizeof(float) == 4 && std::numeric_limits<float>::is_iec559, "floats travel as IEEE-754 singles");

namespace {

// Strings grow by this much at a time, so a forged length costs no more
// memory than the bytes that really follow it.
constexpr size_t kStringChunkBytes = 64 * 1024;
// Reads and writes up to this size go byte by byte through the stream
// buffer's inline fast path instead of a virtual call.
constexpr size_t kSmallCopyBytes = 8;
constexpr uint32_t kReplacementChar = 0xFFFD;

[[noreturn]] void ThrowWrongTag(StreamTag expected, uint16_t found) {
  char message[64];
  std::snprintf(message, sizeof message, "%u type excepted, but it's a %u", static_cast<unsigned>(expected),
                static_cast<unsigned>(found));
  throw CApException(kErrIncorrectType, message);
}

[[noreturn]] void ThrowCutShort(StreamTag tag) {
  if (tag == StreamTag::String || tag == StreamTag::WString) {
    throw CApException(kErrStringLengthMismatch, "String size is matched as serialized");
  }
  char message[64];
  std::snprintf(message, sizeof message, "Data ends inside a %u type value", static_cast<unsigned>(tag));
  throw CApException(kErrIncorrectType, message);
}

[[noreturn]] void ThrowTooLarge() {
  throw CApException(kErrStringTooLarge, "String size is larger than system capacity");
}

// Sets stream state the way the standard read and write operations would,
// without letting a stream whose exception mask is set throw its own type.
void SetStateQuietly(std::ios& stream, std::ios::iostate state) {
  try {
    stream.setstate(state);
  } catch (...) {
  }
}

// Takes up to `count` bytes straight from the stream buffer and returns how
// many arrived; a short read marks the stream ended as istream::read does.
size_t ReadBytes(std::istream& in, void* destination, size_t count) {
  if (!in.good() || in.rdbuf() == nullptr) return 0;
  char* dest = static_cast<char*>(destination);
  size_t got = 0;
  try {
    std::streambuf* buffer = in.rdbuf();
    if (count <= kSmallCopyBytes) {
      for (; got < count; ++got) {
        const int c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof()) break;
        dest[got] = static_cast<char>(c);
      }
    } else {
      got = static_cast<size_t>(buffer->sgetn(dest, static_cast<std::streamsize>(count)));
    }
  } catch (...) {
    SetStateQuietly(in, std::ios::badbit);
    throw CApException(kErrSystemInternal, "Failed to read from the input stream");
  }
  if (got < count) SetStateQuietly(in, std::ios::eofbit | std::ios::failbit);
  return got;
}

void WriteBytes(std::ostream& out, const void* source, size_t count) {
  const char* src = static_cast<const char*>(source);
  bool written = false;
  if (!out.fail() && out.rdbuf() != nullptr) {
    try {
      std::streambuf* buffer = out.rdbuf();
      if (count <= kSmallCopyBytes) {
        size_t put = 0;
        while (put < count && buffer->sputc(src[put]) != std::char_traits<char>::eof()) ++put;
        written = put == count;
      } else {
        written = buffer->sputn(src, static_cast<std::streamsize>(count)) == static_cast<std::streamsize>(count);
      }
    } catch (...) {
      written = false;
    }
  }
  if (!written) {
    SetStateQuietly(out, std::ios::badbit);
    throw CApException(kErrSystemInternal, "Failed to write to the output stream");
  }
}

void StoreLE16(unsigned char* at, uint16_t value) {
  at[0] = static_cast<unsigned char>(value);
  at[1] = static_cast<unsigned char>(value >> 8);
}

void StoreLE32(unsigned char* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint32_t LoadLE32(const unsigned char* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
         static_cast<uint32_t>(at[3]) << 24;
}

// Tag and payload go out in one piece.
void WriteScalar(TaggedStream& stream, StreamTag tag, const unsigned char* payload, size_t size) {
  CheckWriting(stream);
  unsigned char bytes[2 + 4];
  StoreLE16(bytes, static_cast<uint16_t>(tag));
  std::memcpy(bytes + 2, payload, size);
  WriteBytes(*stream.out, bytes, 2 + size);
}

void ReadScalar(TaggedStream& stream, StreamTag tag, unsigned char* payload, size_t size) {
  ReadExpectedTag(stream, tag);
  if (ReadBytes(*stream.in, payload, size) != size) ThrowCutShort(tag);
}

uint32_t ReadLength(TaggedStream& stream, StreamTag tag) {
  ReadExpectedTag(stream, tag);
  unsigned char bytes[4];
  if (ReadBytes(*stream.in, bytes, 4) != 4) ThrowCutShort(tag);
  const uint32_t length = LoadLE32(bytes);
  if (length > kMaxStringLength) ThrowTooLarge();
  return length;
}

void WriteLength(TaggedStream& stream, StreamTag tag, uint32_t length) {
  unsigned char bytes[2 + 4];
  StoreLE16(bytes, static_cast<uint16_t>(tag));
  StoreLE32(bytes + 2, length);
  WriteBytes(*stream.out, bytes, sizeof bytes);
}

constexpr bool kWideIsUtf16 = sizeof(wchar_t) == 2;

bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

size_t Utf16Length(const wchar_t* text, size_t count) {
  if constexpr (kWideIsUtf16) return count;
  size_t units = count;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t unit = static_cast<uint32_t>(text[i]);
    if (unit > 0xFFFF) ++units;
  }
  return units;
}

// Collects UTF-16 units into a wide string; where wchar_t holds whole code
// points, a surrogate pair becomes one character.
class WideAppender {
 public:
  explicit WideAppender(std::wstring& target) : m_target(target) {}

  void Add(uint32_t unit) {
    if constexpr (kWideIsUtf16) {
      m_target.push_back(static_cast<wchar_t>(unit));
    } else {
      if (m_pendingHigh != 0) {
        const uint32_t high = m_pendingHigh;
        m_pendingHigh = 0;
        if (IsLowSurrogate(unit)) {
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
  }

  void Finish() {
    if (m_pendingHigh != 0) m_target.push_back(static_cast<wchar_t>(m_pendingHigh));
    m_pendingHigh = 0;
  }

 private:
  std::wstring& m_target;
  uint32_t m_pendingHigh = 0;
};

}  // namespace

void CheckWriting(const TaggedStream& stream) {
  if (stream.mode != StreamMode::Write) throw CApException(kErrSystemInternal, "Cannot write to a read stream");
  if (stream.out == nullptr) throw CApException(kErrSystemInternal, "No output stream to write to");
}

void CheckReading(const TaggedStream& stream) {
  if (stream.mode != StreamMode::Read) throw CApException(kErrSystemInternal, "Cannot read from a write stream");
  if (stream.in == nullptr) throw CApException(kErrSystemInternal, "No input stream to read from");
}

TaggedStream& WriteTag(TaggedStream& stream, StreamTag tag) {
  CheckWriting(stream);
  unsigned char bytes[2];
  StoreLE16(bytes, static_cast<uint16_t>(tag));
  WriteBytes(*stream.out, bytes, 2);
  return stream;
}

TaggedStream& ReadExpectedTag(TaggedStream& stream, StreamTag tag) {
  CheckReading(stream);
  unsigned char bytes[2];
  const size_t got = ReadBytes(*stream.in, bytes, 2);
  // Data that has ended reads as tag 0; half a tag is data cut short.
  if (got == 1) throw CApException(kErrIncorrectType, "Data ends inside a type tag");
  const uint16_t found = got == 2 ? static_cast<uint16_t>(bytes[0] | bytes[1] << 8) : 0;
  if (found != static_cast<uint16_t>(tag)) ThrowWrongTag(tag, found);
  return stream;
}

TaggedStream& WriteTaggedChar(TaggedStream& stream, char value) {
  const unsigned char payload = static_cast<unsigned char>(value);
  WriteScalar(stream, StreamTag::Char, &payload, 1);
  return stream;
}

TaggedStream& ReadTaggedChar(TaggedStream& stream, char& value) {
  unsigned char payload;
  ReadScalar(stream, StreamTag::Char, &payload, 1);
  value = static_cast<char>(payload);
  return stream;
}

TaggedStream& WriteTaggedWord(TaggedStream& stream, uint16_t value) {
  unsigned char payload[2];
  StoreLE16(payload, value);
  WriteScalar(stream, StreamTag::Word, payload, 2);
  return stream;
}

TaggedStream& ReadTaggedWord(TaggedStream& stream, uint16_t& value) {
  unsigned char payload[2];
  ReadScalar(stream, StreamTag::Word, payload, 2);
  value = static_cast<uint16_t>(payload[0] | payload[1] << 8);
  return stream;
}

TaggedStream& WriteTaggedInt(TaggedStream& stream, int32_t value) {
  unsigned char payload[4];
  StoreLE32(payload, static_cast<uint32_t>(value));
  WriteScalar(stream, StreamTag::Int, payload, 4);
  return stream;
}

TaggedStream& ReadTaggedInt(TaggedStream& stream, int32_t& value) {
  unsigned char payload[4];
  ReadScalar(stream, StreamTag::Int, payload, 4);
  value = static_cast<int32_t>(LoadLE32(payload));
  return stream;
}

TaggedStream& WriteTaggedLong(TaggedStream& stream, long value) {
  CheckWriting(stream);
  if constexpr (sizeof(long) > sizeof(int32_t)) {
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
      throw CApException(kErrSystemInternal, "Long value does not fit in 32 bits");
    }
  }
  return WriteTaggedInt(stream, static_cast<int32_t>(value));
}

TaggedStream& ReadTaggedLong(TaggedStream& stream, long& value) {
  int32_t stored = 0;
  ReadTaggedInt(stream, stored);
  value = stored;
  return stream;
}

TaggedStream& WriteTaggedUInt(TaggedStream& stream, uint32_t value) {
  unsigned char payload[4];
  StoreLE32(payload, value);
  WriteScalar(stream, StreamTag::UInt, payload, 4);
  return stream;
}

TaggedStream& ReadTaggedUInt(TaggedStream& stream, uint32_t& value) {
  unsigned char payload[4];
  ReadScalar(stream, StreamTag::UInt, payload, 4);
  value = LoadLE32(payload);
  return stream;
}

TaggedStream& WriteTaggedFloat(TaggedStream& stream, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  unsigned char payload[4];
  StoreLE32(payload, bits);
  WriteScalar(stream, StreamTag::Float, payload, 4);
  return stream;
}

TaggedStream& ReadTaggedFloat(TaggedStream& stream, float& value) {
  unsigned char payload[4];
  ReadScalar(stream, StreamTag::Float, payload, 4);
  const uint32_t bits = LoadLE32(payload);
  std::memcpy(&value, &bits, 4);
  return stream;
}

TaggedStream& WriteTaggedByte(TaggedStream& stream, uint8_t value) {
  WriteScalar(stream, StreamTag::Byte, &value, 1);
  return stream;
}

TaggedStream& ReadTaggedByte(TaggedStream& stream, uint8_t& value) {
  ReadScalar(stream, StreamTag::Byte, &value, 1);
  return stream;
}

TaggedStream& WriteTaggedString(TaggedStream& stream, const char* bytes, std::ptrdiff_t length) {
  CheckWriting(stream);
  if (length == kLengthToTerminator) {
    length = bytes != nullptr ? static_cast<std::ptrdiff_t>(std::strlen(bytes)) : 0;
  }
  if (length < 0 || (bytes == nullptr && length != 0)) {
    throw CApException(kErrSystemInternal, "Invalid string length");
  }
  if (static_cast<uint64_t>(length) > kMaxStringLength) ThrowTooLarge();
  WriteLength(stream, StreamTag::String, static_cast<uint32_t>(length));
  if (length > 0) WriteBytes(*stream.out, bytes, static_cast<size_t>(length));
  return stream;
}

TaggedStream& WriteTaggedString(TaggedStream& stream, const std::string& value) {
  return WriteTaggedString(stream, value.data(), static_cast<std::ptrdiff_t>(value.size()));
}

TaggedStream& ReadTaggedString(TaggedStream& stream, std::string& value) {
  const uint32_t length = ReadLength(stream, StreamTag::String);
  value.clear();
  value.reserve(std::min<size_t>(length, kStringChunkBytes));
  size_t remaining = length;
  while (remaining > 0) {
    const size_t chunk = std::min(remaining, kStringChunkBytes);
    const size_t start = value.size();
    value.resize(start + chunk);
    const size_t got = ReadBytes(*stream.in, value.data() + start, chunk);
    if (got != chunk) {
      value.resize(start + got);
      ThrowCutShort(StreamTag::String);
    }
    remaining -= chunk;
  }
  return stream;
}

TaggedStream& WriteTaggedWString(TaggedStream& stream, const wchar_t* text, std::ptrdiff_t count) {
  CheckWriting(stream);
  if (count == kLengthToTerminator) count = text != nullptr ? static_cast<std::ptrdiff_t>(std::wcslen(text)) : 0;
  if (count < 0 || (text == nullptr && count != 0)) {
    throw CApException(kErrSystemInternal, "Invalid string length");
  }
  const size_t units = Utf16Length(text, static_cast<size_t>(count));
  if (units > kMaxStringLength) ThrowTooLarge();
  WriteLength(stream, StreamTag::WString, static_cast<uint32_t>(units));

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
      if (c > 0x10FFFF) c = kReplacementChar;
      if (c > 0xFFFF) {
        put(0xD800 + ((c - 0x10000) >> 10));
        put(0xDC00 + ((c - 0x10000) & 0x3FF));
        continue;
      }
    }
    put(c);
  }
  if (used > 0) WriteBytes(*stream.out, chunk, used);
  return stream;
}

TaggedStream& WriteTaggedWString(TaggedStream& stream, const std::wstring& value) {
  return WriteTaggedWString(stream, value.data(), static_cast<std::ptrdiff_t>(value.size()));
}

TaggedStream& ReadTaggedWString(TaggedStream& stream, std::wstring& value) {
  const uint32_t units = ReadLength(stream, StreamTag::WString);
  value.clear();
  value.reserve(std::min<size_t>(units, kStringChunkBytes / 2));
  WideAppender appender(value);
  unsigned char chunk[4096];
  size_t remainingBytes = static_cast<size_t>(units) * 2;
  while (remainingBytes > 0) {
    const size_t want = std::min(remainingBytes, sizeof chunk);
    const size_t got = ReadBytes(*stream.in, chunk, want);
    for (size_t i = 0; i + 1 < got; i += 2) appender.Add(static_cast<uint32_t>(chunk[i] | chunk[i + 1] << 8));
    if (got != want) {
      appender.Finish();
      ThrowCutShort(StreamTag::WString);
    }
    remainingBytes -= want;
  }
  appender.Finish();
  return stream;
}

TaggedStream& WriteTaggedPoint(TaggedStream& stream, const BoardPoint& point) {
  WriteTag(stream, StreamTag::Point);
  WriteTaggedInt(stream, point.x);
  WriteTaggedInt(stream, point.y);
  return WriteTaggedInt(stream, point.pressure);
}

TaggedStream& ReadTaggedPoint(TaggedStream& stream, BoardPoint& point) {
  ReadExpectedTag(stream, StreamTag::Point);
  ReadTaggedInt(stream, point.x);
  ReadTaggedInt(stream, point.y);
  return ReadTaggedInt(stream, point.pressure);
}
