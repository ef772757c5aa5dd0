#pragma once
// The sending side of ZRLE's compression: one deflate stream runs through
// every ZRLE rectangle of a connection, each rectangle's data ending on a
// sync flush so the peer can inflate it whole. Used by one session's thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct z_stream_s;

namespace morvu {

class ZlibOutStream {
public:
    // Fast compression: the screen changes several times a second and the
    // peer is on the same computer.
    static constexpr int kDefaultLevel = 1;

    explicit ZlibOutStream(int level = kDefaultLevel);
    ~ZlibOutStream();
    ZlibOutStream(const ZlibOutStream&) = delete;
    ZlibOutStream& operator=(const ZlibOutStream&) = delete;

    // Compresses `n` bytes and appends them, sync-flushed, to `out`.
    // Throws InternalErrException when zlib fails.
    void Compress(const std::uint8_t* data, std::size_t n, std::vector<std::uint8_t>& out);

private:
    std::unique_ptr<z_stream_s> m_stream;
};

}  // namespace morvu
