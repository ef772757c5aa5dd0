#pragma once
// Raw reads from the server's socket, below decompression. The connection
// implements it for its ZlibInStream.

#include <cstddef>
#include <cstdint>

namespace morvu {

enum class ReadMode { Some, Exact };

class IRawByteReader {
public:
    // Some: 1 to n bytes (n > 0) from at most one receive; a source that
    // buffers hands out what it holds first. Exact: exactly n bytes or throws.
    virtual std::size_t ReadRaw(void* buffer, std::size_t n, ReadMode mode) = 0;
    // As Some, but where the bytes already lie: a source that keeps what it
    // received hands out a pointer into its own memory, valid until its next
    // read, and the compressed bytes of a section are not copied on their
    // way to the inflate stream. *got tells how many (1 to n). A source
    // without such memory copies them into `scratch` (room for n).
    virtual const std::uint8_t* ReadRawInPlace(std::size_t n, std::size_t* got, std::uint8_t* scratch)
    {
        *got = ReadRaw(scratch, n, ReadMode::Some);
        return scratch;
    }

protected:
    ~IRawByteReader() = default;
};

}  // namespace morvu
