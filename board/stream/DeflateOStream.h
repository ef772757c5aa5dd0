#pragma once

#include <cstddef>
#include <ostream>

#include "board/stream/DeflateStreamBuf.h"

// An output stream that compresses into `target` as raw DEFLATE. Writers
// write, flush, Finish, flush the target, then destroy the adapter before
// they close or take the target; the destructor finishes on its own too.
class DeflateOStream : public std::ostream {
public:
    static constexpr int kDefaultLevel = -1;  // zlib's default level
    static constexpr int kDefaultStrategy = 0;
    static constexpr int kDefaultWindowBits = 15;
    static constexpr int kDefaultMemLevel = 8;
    static constexpr size_t kDefaultBufferBytes = 4096;

    explicit DeflateOStream(std::ostream& target, int level = kDefaultLevel, int strategy = kDefaultStrategy,
                            int windowBits = kDefaultWindowBits, int memLevel = kDefaultMemLevel,
                            size_t bufferSizeBytes = kDefaultBufferBytes);

    DeflateStreamBuf* rdbuf() { return &m_buffer; }

    // Flush, DeflateStreamBuf::Finish and the target's flush in one step;
    // sets badbit when any of them failed. Returns the compressed bytes that
    // finishing wrote.
    std::streamsize Finish();

private:
    DeflateStreamBuf m_buffer;
};
