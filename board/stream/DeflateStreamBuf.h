#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <streambuf>
#include <vector>

// Stream buffer that compresses everything put into it as one raw DEFLATE
// stream (no zlib or gzip wrapper, no checksum) into a target stream.
// Never throws; a compressor or target failure makes overflow and sync fail,
// which sets the owning stream's failure state, and stays failed.
class DeflateStreamBuf : public std::streambuf {
public:
    // `target` must outlive the buffer. Level and memory level are capped at
    // 9 (-1 stays zlib's default level); `windowBits` is given positive.
    DeflateStreamBuf(std::ostream& target, int level, int strategy, int windowBits, int memLevel,
                     size_t bufferSizeBytes);
    ~DeflateStreamBuf() override;  // finishes the stream and releases zlib

    DeflateStreamBuf(const DeflateStreamBuf&) = delete;
    DeflateStreamBuf& operator=(const DeflateStreamBuf&) = delete;

    // Compresses what is still buffered, ends the compressed stream and
    // flushes the target. Returns the compressed bytes this call wrote; a
    // second call writes nothing.
    std::streamsize Finish();

    bool Failed() const { return m_failed; }
    int LastResult() const { return m_lastResult; }

protected:
    int_type overflow(int_type ch) override;
    int sync() override;

private:
    bool Compress(const char* data, size_t size);
    bool WriteOutput(size_t size);
    void ResetPutArea();

    std::ostream& m_target;
    z_stream m_zlib{};
    bool m_initialised = false;
    bool m_failed = false;
    int m_lastResult = Z_OK;
    uint64_t m_bytesWritten = 0;  // compressed bytes handed to the target
    std::vector<char> m_input;    // put area plus one byte for the overflowing character
    std::vector<char> m_output;   // compressed bytes on their way to the target
};
