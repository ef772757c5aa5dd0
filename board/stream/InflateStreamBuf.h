#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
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

    // Ends the data after `limitBytes` decompressed bytes, so a small
    // source cannot make a reader hold more than that. The data then ends
    // as if truncated, and OutputLimitReached() tells the two apart.
    void SetOutputLimit(uint64_t limitBytes) { m_outputLimitBytes = limitBytes; }
    bool OutputLimitReached() const { return m_outputLimitReached; }

    // Takes the length of what the source holds from where it stands, so
    // that MaxBytesAhead knows how much can still come. A source that cannot
    // seek is left as it was and stays unmeasured.
    void MeasureSource();
    // At most how many decompressed bytes can still be read: those buffered
    // and what the rest of the source can inflate to, within the output
    // limit. UINT64_MAX while the source is unmeasured.
    uint64_t MaxBytesAhead() const;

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
    uint64_t m_outputLimitBytes = UINT64_MAX;
    uint64_t m_outputBytes = 0;
    bool m_outputLimitReached = false;
    uint64_t m_sourceBytesRead = 0;
    // What the source held beyond m_sourceBytesRead once measured.
    bool m_sourceMeasured = false;
    uint64_t m_sourceBytesLeft = 0;
    std::vector<char> m_input;  // compressed bytes from the source
    std::vector<char> m_read;   // put-back area, then decompressed bytes
};
