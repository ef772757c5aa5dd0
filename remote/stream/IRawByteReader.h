#pragma once
// Raw reads from the server's socket, below decompression. The connection
// implements it for its ZlibInStream.

#include <cstddef>

namespace morvu {

enum class ReadMode { Some, Exact };

class IRawByteReader {
public:
    // Some: one receive of up to n bytes. Exact: exactly n bytes or throws.
    virtual std::size_t ReadRaw(void* buffer, std::size_t n, ReadMode mode) = 0;

protected:
    ~IRawByteReader() = default;
};

}  // namespace morvu
