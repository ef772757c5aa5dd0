#pragma once
// Raw reads from the server's socket, below decompression. The connection
// implements it for its ZlibInStream.

#include <cstddef>

namespace morvu {

enum class ReadMode { Some, Exact };

class IRawByteReader {
public:
    // Some: 1 to n bytes (n > 0) from at most one receive; a source that
    // buffers hands out what it holds first. Exact: exactly n bytes or throws.
    virtual std::size_t ReadRaw(void* buffer, std::size_t n, ReadMode mode) = 0;

protected:
    ~IRawByteReader() = default;
};

}  // namespace morvu
