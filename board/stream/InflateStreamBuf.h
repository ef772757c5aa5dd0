#pragma once

#include <zlib.h>

#include <cstddef>
#include <istream>
#include <streambuf>
#include <vector>

// Stream buffer that decompresses a raw DEFLATE stream read from a source
// stream; data that begins with a gzip header has the header skipped (the
// gzip trailer is never checked). Never throws: corrupt or truncated data
// simply ends early, and the tagged stream above reports it. When the
// compressed stream ends, the source is left just after it.
class InflateStreamBuf : public std::streambuf {
public:
    // `source` must outlive the buffer. Reads the gzip header, if any, now.
    InflateStreamBuf(std::istream& source, int windowBits, size_t readBufferSizeBytes,
                     size_t inputBufferSizeBytes);
    ~InflateStreamBuf() override;

    InflateStreamBuf(const InflateStreamBuf&) = delete;
    InflateStreamBuf& operator=(const InflateStreamBuf&) = delete;

    bool GzipHeaderFound() const { return m_gzipHeaderFound; }
    int LastResult() const { return m_lastResult; }

protected:
    int_type underflow() override;

private:
    bool Refill();
    int NextInputByte();
    void SkipGzipHeader();
    void SkipInputBytes(size_t count);
    void SkipZeroTerminated();
    void GiveBackInput();

    std::istream& m_source;
    z_stream m_zlib{};
    bool m_initialised = false;
    bool m_ended = false;  // the compressed stream ended, or broke
    bool m_gzipHeaderFound = false;
    int m_lastResult = Z_OK;
    std::vector<char> m_input;  // compressed bytes from the source
    std::vector<char> m_read;   // put-back area, then decompressed bytes
};
