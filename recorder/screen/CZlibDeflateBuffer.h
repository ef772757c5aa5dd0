#pragma once
// One running zlib deflate stream with a growing output area. Output
// accumulates until Rewind, so one sync flush can hand out everything
// compressed since the last chunk. The area doubles when full, up to
// kMaxOutputBytes; a stream that would need more fails like any other zlib
// failure and must be Reset.
//
// Not thread-safe.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct z_stream_s;

namespace morvu {

enum class DeflateFlush { None, Sync, Full };

class CZlibDeflateBuffer {
public:
    static constexpr std::size_t kMaxOutputBytes = std::size_t{64} << 20;

    // Throws SystemException when zlib cannot be initialised.
    CZlibDeflateBuffer(int level, std::size_t initialOutputBytes);
    ~CZlibDeflateBuffer();
    CZlibDeflateBuffer(const CZlibDeflateBuffer&) = delete;
    CZlibDeflateBuffer& operator=(const CZlibDeflateBuffer&) = delete;

    // Compresses `count` bytes, then flushes as asked. False on any zlib
    // failure or when the output would pass kMaxOutputBytes.
    bool Write(const std::uint8_t* data, std::size_t count, DeflateFlush flush = DeflateFlush::None);
    // Flushes with no new input (Sync or Full).
    bool Flush(DeflateFlush flush);
    // A new zlib stream (its header comes with the next output); output rewound.
    void Reset();
    // Forgets the output produced so far; the stream goes on.
    void Rewind() { m_produced = 0; }

    const std::uint8_t* Data() const { return m_output.data(); }
    std::size_t Size() const { return m_produced; }

private:
    bool Run(const std::uint8_t* data, std::size_t count, int flush);

    std::unique_ptr<z_stream_s> m_stream;
    std::vector<std::uint8_t> m_output;
    std::size_t m_produced = 0;
};

}  // namespace morvu
