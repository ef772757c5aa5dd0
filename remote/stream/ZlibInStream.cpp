#include "remote/stream/ZlibInStream.h"

#include <algorithm>

#include <zlib.h>

#include "remote/rfb/CAvException.h"

namespace morvu {

ZlibInStream::ZlibInStream(IRawByteReader& source)
    : m_source(source), m_input(new std::uint8_t[kInputBufferBytes]), m_stream(new z_stream_s{})
{
    if (inflateInit(m_stream.get()) != Z_OK)
        throw InternalErrException("ZlibInStream: inflateInit failed");
}

ZlibInStream::~ZlibInStream()
{
    inflateEnd(m_stream.get());
}

bool ZlibInStream::HasBufferedInput() const
{
    return m_stream->avail_in != 0;
}

void ZlibInStream::Refill(ReadMode mode)
{
    z_stream_s& zs = *m_stream;
    const std::size_t want = std::min<std::size_t>(m_remaining, kInputBufferBytes);
    const std::size_t got = m_source.ReadRaw(m_input.get(), want, mode);
    if (got == 0)
        throw InternalErrException("Failed to read data from socket");
    zs.next_in = m_input.get();
    zs.avail_in = static_cast<uInt>(got);
    m_remaining -= static_cast<std::uint32_t>(got);
}

void ZlibInStream::Drain()
{
    z_stream_s& zs = *m_stream;
    std::uint8_t scratch[4096];
    while (m_remaining > 0 || zs.avail_in != 0) {
        if (zs.avail_in == 0)
            Refill(ReadMode::Some);
        zs.next_out = scratch;
        zs.avail_out = sizeof scratch;
        const uInt inBefore = zs.avail_in;
        if (inflate(&zs, Z_SYNC_FLUSH) != Z_OK || (zs.avail_in == inBefore && zs.avail_out == sizeof scratch))
            throw InternalErrException("ZlibInStream: inflate failed:");
    }
}

std::size_t ZlibInStream::Read(void* buffer, std::size_t n, ReadMode mode)
{
    z_stream_s& zs = *m_stream;
    std::uint8_t* out = static_cast<std::uint8_t*>(buffer);
    std::size_t produced = 0;
    for (;;) {
        // zlib counts in 32-bit units; a larger request is served in steps.
        const uInt room = static_cast<uInt>(std::min<std::size_t>(n - produced, 0x40000000u));
        zs.next_out = out + produced;
        zs.avail_out = room;

        if (zs.avail_in == 0 && m_remaining > 0)
            Refill(mode);

        if (inflate(&zs, Z_SYNC_FLUSH) != Z_OK)
            throw InternalErrException("ZlibInStream: inflate failed:");
        produced += room - zs.avail_out;

        if (mode != ReadMode::Exact || produced == n)
            return produced;
    }
}

}  // namespace morvu
