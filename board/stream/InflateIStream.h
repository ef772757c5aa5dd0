#pragma once

#include <cstddef>
#include <istream>

#include "board/stream/InflateStreamBuf.h"

// An input stream that decompresses raw DEFLATE (or gzip) data from
// `source`, which must outlive it.
class InflateIStream : public std::istream {
public:
    static constexpr int kDefaultWindowBits = 15;
    // Fewer and longer inflate calls: zlib's slow path for the end of each
    // buffer and its window copies cost a sixth of a read with 4 KiB, and
    // still a twentieth with 64 KiB.
    static constexpr size_t kDefaultReadBufferBytes = 256 * 1024;
    static constexpr size_t kDefaultInputBufferBytes = 256 * 1024;

    explicit InflateIStream(std::istream& source, int windowBits = kDefaultWindowBits,
                            size_t readBufferSizeBytes = kDefaultReadBufferBytes,
                            size_t inputBufferSizeBytes = kDefaultInputBufferBytes);

    InflateStreamBuf* rdbuf() { return &m_buffer; }

private:
    InflateStreamBuf m_buffer;
};
