#pragma once
// Inflates the compressed sections of the server's stream (the zlib data of
// ZRLE rectangles) from the socket. One inflate stream runs through every
// section of a connection, as ZRLE requires. The decoder reads a byte or a
// pixel at a time, so inflated bytes are made in large steps into a buffer
// of our own and handed out from there; a large read with that buffer empty
// is inflated straight into the reader's memory. Used by the update thread
// only.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "remote/stream/IRawByteReader.h"

struct z_stream_s;

namespace morvu {

class ZlibInStream {
public:
    static constexpr std::size_t kInputBufferBytes = 0x4000;
    static constexpr std::size_t kOutputBufferBytes = 0x10000;

    explicit ZlibInStream(IRawByteReader& source);
    ~ZlibInStream();
    ZlibInStream(const ZlibInStream&) = delete;
    ZlibInStream& operator=(const ZlibInStream&) = delete;

    // Compressed bytes of the current section still to be taken from the source.
    void SetRemaining(std::uint32_t compressedBytes) { m_remaining = compressedBytes; }
    std::uint32_t GetRemaining() const { return m_remaining; }
    bool HasBufferedInput() const;

    // Returns the inflated bytes produced: with Exact exactly n, otherwise
    // what one step of reading and inflating gives.
    std::size_t Read(void* buffer, std::size_t n, ReadMode mode);

    // Inflates and drops what the reader left of the current section: the
    // next section's data depends on this one's dictionary, and the raw
    // stream must resume right after the section.
    void Drain();

private:
    // Takes up to one input buffer of the section's compressed bytes, in
    // place where the source keeps them (m_input where it does not).
    void Refill();
    // One step: takes input when none is left and inflates into `out`;
    // returns the bytes made.
    std::size_t InflateStep(std::uint8_t* out, std::size_t room);

    IRawByteReader& m_source;
    std::uint32_t m_remaining = 0;
    std::unique_ptr<std::uint8_t[]> m_input;
    std::unique_ptr<std::uint8_t[]> m_output;
    std::size_t m_outputBegin = 0;  // inflated bytes not yet handed out: [begin, end)
    std::size_t m_outputEnd = 0;
    std::unique_ptr<z_stream_s> m_stream;
};

}  // namespace morvu
