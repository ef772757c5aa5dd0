#pragma once
// One running zlib inflate stream with a growing output area (doubling from
// its initial size, 4096 bytes when 0 is given) up to a cap the owner sets.
// Output accumulates until Rewind. Output that would pass the cap fails like
// any other zlib failure; the stream must then be Reset.
//
// Not thread-safe.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct z_stream_s;

namespace morvu {

enum class InflateFlush { None, Sync };

class CZlibInflateBuffer {
public:
    static constexpr std::size_t kDefaultInitialBytes = 4096;

    // Throws SystemException when zlib cannot be initialised.
    CZlibInflateBuffer(std::size_t initialOutputBytes, std::size_t maxOutputBytes);
    ~CZlibInflateBuffer();
    CZlibInflateBuffer(const CZlibInflateBuffer&) = delete;
    CZlibInflateBuffer& operator=(const CZlibInflateBuffer&) = delete;

    // Inflates all of `count` bytes. True when zlib took them all without
    // error; running out of room at the exact end of the output counts as
    // success (there was no more output).
    bool Inflate(const std::uint8_t* data, std::size_t count, InflateFlush flush);
    // Inflates what input is left with a sync flush.
    bool Finish();
    void Reset();
    void Rewind() { m_produced = 0; }

    const std::uint8_t* Data() const { return m_output.data(); }
    std::size_t Size() const { return m_produced; }
    // Whether the zlib stream has ended (its trailer was read).
    bool StreamEnded() const { return m_ended; }

private:
    bool Run(int flush);

    std::unique_ptr<z_stream_s> m_stream;
    std::vector<std::uint8_t> m_output;
    std::size_t m_maxOutputBytes;
    std::size_t m_produced = 0;
    bool m_ended = false;
};

}  // namespace morvu
