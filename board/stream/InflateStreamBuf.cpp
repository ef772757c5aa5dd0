/*
 * Feeds compressed bytes from the source through zlib and serves the result as a get area. The
 * constructor sets up zlib and steps over a gzip header. After that, an underflow with nothing
 * left to serve moves a few old bytes to the front, then alternates Refill and inflate until the
 * output room is full or the data ends. Refill replaces the whole input buffer, so it may run only
 * when avail_in is 0. Once m_ended is set, underflow decompresses nothing more.
 */
#include "board/stream/InflateStreamBuf.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kPutBackBytes = 4;
// Room for the put-back area, some output, and the first gzip bytes.
constexpr size_t kMinBufferBytes = 16;

constexpr int kGzipMagic1 = 0x1F;
constexpr int kGzipMagic2 = 0x8B;
constexpr int kGzipMethodDeflate = 8;
constexpr int kGzipFlagHeaderCrc = 0x02;
constexpr int kGzipFlagExtra = 0x04;
constexpr int kGzipFlagName = 0x08;
constexpr int kGzipFlagComment = 0x10;
constexpr int kGzipFlagsReserved = 0xE0;
constexpr size_t kGzipTimeXflOsBytes = 6;
constexpr size_t kGzipHeaderCrcBytes = 2;

// DEFLATE's largest expansion: a 258-byte match coded in two bits.
constexpr uint64_t kMaxInflateRatio = 1032;
// Output zlib may still owe without more input (the rest of a match).
constexpr uint64_t kPendingOutputBytes = 258;

}  // namespace

InflateStreamBuf::InflateStreamBuf(std::istream& source, int windowBits, size_t readBufferSizeBytes,
                                   size_t inputBufferSizeBytes)
    : m_source(source),
      m_input(std::max(inputBufferSizeBytes, kMinBufferBytes)),
      m_read(std::max(readBufferSizeBytes, kMinBufferBytes))
{
    char* start = m_read.data() + kPutBackBytes;
    // An empty get area makes the first read call underflow.
    setg(start, start, start);
    m_lastResult = inflateInit2(&m_zlib, -windowBits);  // raw DEFLATE
    m_initialised = m_lastResult == Z_OK;
    if (m_initialised)
        SkipGzipHeader();
}

InflateStreamBuf::~InflateStreamBuf()
{
    if (m_initialised)
        inflateEnd(&m_zlib);
}

bool InflateStreamBuf::Refill()
{
    std::streamsize got = 0;
    try {
        m_source.read(m_input.data(), static_cast<std::streamsize>(m_input.size()));
        got = m_source.gcount();
    } catch (...) {
        got = 0;
    }
    m_zlib.next_in = reinterpret_cast<Bytef*>(m_input.data());
    m_zlib.avail_in = static_cast<uInt>(got);
    m_sourceBytesRead += static_cast<uint64_t>(got);
    return got > 0;
}

// Seeks to the end and back, then puts the stream state back as it was. Restarting
// m_sourceBytesRead at 0 makes later refills count against the length just taken, while bytes
// already in the input buffer are covered by avail_in.
void InflateStreamBuf::MeasureSource()
{
    try {
        const std::ios::iostate state = m_source.rdstate();
        m_source.clear();
        const std::streampos at = m_source.tellg();
        if (at != std::streampos(-1) && m_source.seekg(0, std::ios::end)) {
            const std::streampos end = m_source.tellg();
            m_source.seekg(at);
            if (end != std::streampos(-1) && end >= at && m_source) {
                m_sourceBytesLeft = static_cast<uint64_t>(end - at);
                m_sourceBytesRead = 0;
                m_sourceMeasured = true;
            }
        }
        m_source.clear(state);
    } catch (...) {
        m_sourceMeasured = false;
    }
}

uint64_t InflateStreamBuf::MaxBytesAhead() const
{
    if (!m_sourceMeasured)
        return UINT64_MAX;
    const auto buffered = static_cast<uint64_t>(egptr() - gptr());
    if (m_ended || !m_initialised)
        return buffered;
    const uint64_t unread = m_sourceBytesLeft - std::min(m_sourceBytesLeft, m_sourceBytesRead);
    const uint64_t input = m_zlib.avail_in + unread;
    // The test before multiplying keeps the product from wrapping. With 100 compressed bytes to
    // go, the bound is 100 * 1032 + 258 = 103458 bytes.
    const uint64_t inflated = input > (UINT64_MAX - kPendingOutputBytes) / kMaxInflateRatio
                                  ? UINT64_MAX
                                  : input * kMaxInflateRatio + kPendingOutputBytes;
    const uint64_t more = std::min(inflated, m_outputLimitBytes - m_outputBytes);
    return more > UINT64_MAX - buffered ? UINT64_MAX : buffered + more;
}

// Gives 0 to 255, or -1 when the source has no more, so callers can tell a zero byte from the end.
int InflateStreamBuf::NextInputByte()
{
    if (m_zlib.avail_in == 0 && !Refill())
        return -1;
    --m_zlib.avail_in;
    return *m_zlib.next_in++;
}

void InflateStreamBuf::SkipInputBytes(size_t count)
{
    while (count > 0 && NextInputByte() >= 0)
        --count;
}

void InflateStreamBuf::SkipZeroTerminated()
{
    // Ends at the zero byte or at -1, so an unterminated field cannot loop forever.
    int c;
    do {
        c = NextInputByte();
    } while (c > 0);
}

// Peeks at the first two bytes in the input buffer, so plain DEFLATE data
// is left untouched for the decompressor.
void InflateStreamBuf::SkipGzipHeader()
{
    if (!Refill())
        return;
    if (static_cast<unsigned char>(m_input[0]) != kGzipMagic1)
        return;
    if (m_zlib.avail_in < 2 || static_cast<unsigned char>(m_input[1]) != kGzipMagic2)
        return;
    m_gzipHeaderFound = true;
    SkipInputBytes(2);
    const int method = NextInputByte();
    const int flags = NextInputByte();
    // An unknown header is not stepped over: the decompressor gets what follows the flag byte.
    if (method != kGzipMethodDeflate || flags < 0 || (flags & kGzipFlagsReserved) != 0)
        return;
    SkipInputBytes(kGzipTimeXflOsBytes);
    if (flags & kGzipFlagExtra) {
        const int low = NextInputByte();
        const int high = NextInputByte();
        // The length is little-endian: bytes 02 01 mean 258 bytes to skip.
        if (low >= 0 && high >= 0)
            SkipInputBytes(static_cast<size_t>(low | high << 8));
    }
    if (flags & kGzipFlagName)
        SkipZeroTerminated();
    if (flags & kGzipFlagComment)
        SkipZeroTerminated();
    if (flags & kGzipFlagHeaderCrc)
        SkipInputBytes(kGzipHeaderCrcBytes);
}

// Refill may have read past the end of the compressed data. If 100 bytes were read and 30 used,
// this seeks back 70. The end and fail bits are cleared first because seekg does nothing on a
// failed stream; badbit is kept.
void InflateStreamBuf::GiveBackInput()
{
    const std::streamoff unused = m_zlib.avail_in;
    m_zlib.avail_in = 0;
    try {
        m_source.clear(m_source.rdstate() & std::ios::badbit);
        if (unused > 0)
            m_source.seekg(-unused, std::ios::cur);
    } catch (...) {
    }
}

InflateStreamBuf::int_type InflateStreamBuf::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    if (!m_initialised || m_ended)
        return traits_type::eof();

    // Saves up to 4 bytes already read, so that putting back still works across the refill. If
    // there are 3, they land at offset 1, right before the new data at offset 4. The two ranges
    // can overlap, hence memmove.
    const size_t keep = std::min(static_cast<size_t>(gptr() - eback()), kPutBackBytes);
    std::memmove(m_read.data() + kPutBackBytes - keep, gptr() - keep, keep);
    char* start = m_read.data() + kPutBackBytes;
    const uint64_t allowed = m_outputLimitBytes - m_outputBytes;
    // The flag is set by the read that wants a byte beyond the limit, not by the one that reaches
    // it.
    if (allowed == 0) {
        m_outputLimitReached = true;
        return traits_type::eof();
    }
    const size_t room = static_cast<size_t>(std::min<uint64_t>(m_read.size() - kPutBackBytes, allowed));
    m_zlib.next_out = reinterpret_cast<Bytef*>(start);
    m_zlib.avail_out = static_cast<uInt>(room);

    while (m_zlib.avail_out > 0) {
        if (m_zlib.avail_in == 0 && !Refill())
            break;  // the source has ended: so does the data
        m_lastResult = inflate(&m_zlib, Z_SYNC_FLUSH);
        if (m_lastResult == Z_STREAM_END) {
            GiveBackInput();
            m_ended = true;
            break;
        }
        // Z_BUF_ERROR with all input taken only asks for more input.
        if (m_lastResult == Z_BUF_ERROR && m_zlib.avail_in == 0)
            continue;
        if (m_lastResult != Z_OK) {
            m_ended = true;  // corrupt data ends the stream here
            break;
        }
    }

    const size_t produced = room - m_zlib.avail_out;
    m_outputBytes += produced;
    // The get area starts `keep` bytes before the new data, which is what lets a put-back reach
    // the saved bytes.
    setg(start - keep, start, start + produced);
    return produced > 0 ? traits_type::to_int_type(*start) : traits_type::eof();
}
