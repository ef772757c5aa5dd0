#pragma once
// One running zlib inflate stream with a growing output area up to a cap the
// owner sets. The area doubles from about its initial size (4096 bytes when
// 0 is given), in steps that end exactly at the cap, so it never holds more
// than the cap nor, while growing, more than one and a half times it.
// Output accumulates until Rewind. Output that would pass the cap, or room
// the system cannot give, fails like any other zlib failure; the stream must
// then be Reset.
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
    // The output area's size now.
    std::size_t CapacityBytes() const { return m_output.size(); }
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
